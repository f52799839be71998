#include "chart_command.h"

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "gnuplot.h"
#include "picture_check.h"
#include "plot_script.h"
#include "station_height.h"
#include "quantity.h"
#include "title.h"

namespace fs = std::filesystem;

namespace {

const char kLog[] = "gnuplot.log";

const char kUsage[] =
    "Usage: sorami-chart [-o FILE] [--svg] DAY\n"
    "Draws a day's log of the Sorami weather station: temperature, humidity and\n"
    "pressure over the hours of the day, each with its minimum and maximum.\n"
    "\n"
    "DAY is a day file written by sorami, or a date, YYYYMMDD or YYYY-MM-DD,\n"
    "whose file is looked up in /home/pi/weather (else ~/weather: sorami(1)).\n"
    "\n"
    "  -o, --output FILE  write the PNG to FILE (or into FILE, a directory)\n"
    "                     instead of beside the day file, named YYYYMMDD.png\n"
    "      --svg          also write an SVG, named like the PNG\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Lines that are malformed or cut short are skipped and counted on stderr.\n"
    "Exit status: 0 drawn, 1 bad input file, 2 bad usage, 3 not drawn (gnuplot\n"
    "missing or failing, output not writable).\n";

} // namespace

ChartCommand::ChartCommand() : m_program("sorami-chart", kUsage) {}

int ChartCommand::complain(int status, const std::string& message) const
{
    m_program.tell(message);
    return status;
}

// SIGINT or SIGTERM: gnuplot ended and the files cleared up, the status
// says so as the shell's would.
int ChartCommand::run(int argc, char** argv)
{
    return m_interruption.exit_status(parse_and_draw(argc, argv));
}

int ChartCommand::parse_and_draw(int argc, char** argv)
{
    if (std::optional<int> status = m_program.settle(m_options.parse(argc, argv), m_options.error()))
        return *status;
    return load() ? draw() : kBadInput;
}

// The owner's correction of the day file's folder, as every reader takes it.
void ChartCommand::correct()
{
    auto correction = std::make_shared<const daylog::SensorCorrection>(
        daylog::SensorCorrection::read(m_options.log_dir()));
    for (const std::string& problem : correction->problems())
        m_program.tell("note: " + problem);
    m_log.correct_by(std::move(correction));
}

bool ChartCommand::load()
{
    const std::string& input = m_options.input();
    correct();
    if (!m_log.load(input)) {
        m_program.tell(input + ": " + m_log.error());
        return false;
    }
    if (m_log.skipped() > 0)
        m_program.tell("note: " + input + ": " + m_log.skip_note());
    if (!m_log.corrected() && !m_log.correction()->steps().empty())
        m_program.tell("note: " + input + " is not named after its day; its readings are drawn as measured");
    if (m_log.samples().empty())
        m_program.tell(input + ": no readings to draw");
    return !m_log.samples().empty();
}

// Only a date, never the file's name, goes into the title: nothing the user
// typed reaches gnuplot.
std::string ChartCommand::title() const
{
    const std::optional<daylog::DayDate>& day = m_options.day();
    std::string title = day ? std::string(station::kTitle) + "  " + day->iso() : station::kTitle;
    // What held while the day was logged: the curves are not what the
    // sensor measured.
    for (const daylog::CorrectionStep* step : m_log.corrections())
        title += "  補正: " + station::correction_label(*step);
    return title;
}

// The station's height in the day file's folder, as every program reads it:
// with it the pressure panel has the sea-level pressure too.
std::optional<double> ChartCommand::height() const
{
    weather::StationHeight height = weather::StationHeight::read(m_options.log_dir());
    if (!height.problem().empty())
        m_program.tell("note: " + height.problem() + "; the sea-level pressure is left out");
    return height.metres();
}

int ChartCommand::draw()
{
    plot::PlotScript drawing(m_log.samples(), title(), m_options.day(), height());
    plot::ScratchDir scratch(m_program.name());
    if (!scratch.error().empty() || !scratch.write(plot::PlotScript::kDataFile, drawing.data()) ||
        !scratch.write(plot::PlotScript::kScriptFile, drawing.script(m_options.want_svg())))
        return complain(kNotDrawn, scratch.error());
    plot::Gnuplot gnuplot;
    if (!gnuplot.run(scratch.path(), plot::PlotScript::kScriptFile, kLog, m_interruption))
        return m_interruption.signal() ? kNotDrawn : complain(kNotDrawn, gnuplot.error());
    if (std::string fault = whole_pictures(scratch); !fault.empty())
        return complain(kNotDrawn, fault);
    if (m_interruption.signal())
        return kNotDrawn;
    Delivery delivery(m_options.input());
    if (!delivery.stage(scratch.read(plot::PlotScript::kPngFile), m_options.png()) ||
        (m_options.want_svg() && !delivery.stage(scratch.read(plot::PlotScript::kSvgFile), m_options.svg())) ||
        !delivery.deliver())
        return complain(kNotDrawn, delivery.error());
    return kDrawn;
}

// Empty when gnuplot's pictures are whole, else what is wrong.
std::string ChartCommand::whole_pictures(const plot::ScratchDir& scratch) const
{
    const char* cut = !plot::is_whole_png(scratch.read(plot::PlotScript::kPngFile)) ? "PNG"
                      : m_options.want_svg() && !plot::is_whole_svg(scratch.read(plot::PlotScript::kSvgFile))
                          ? "SVG"
                          : nullptr;
    if (!cut)
        return "";
    return std::string("gnuplot made an incomplete ") + cut + "; is the temporary folder " +
           fs::path(scratch.path()).parent_path().native() + " full?";
}

