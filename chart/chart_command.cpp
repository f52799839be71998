#include "chart_command.h"

#include <cstdio>
#include <filesystem>

#include "gnuplot.h"
#include "plot_script.h"
#include "scratch_dir.h"
#include "version_option.h"

namespace fs = std::filesystem;

namespace {

const char kName[] = "sorami-chart";
const char kTitle[] = "気象データの観測";
const char kLog[] = "gnuplot.log";

const char kUsage[] =
    "Usage: sorami-chart [-o FILE] [--svg] DAY\n"
    "Draws a day's log of the Sorami weather station: temperature, humidity and\n"
    "pressure over the hours of the day, each with its minimum and maximum.\n"
    "\n"
    "DAY is a day file written by sorami, or a date, YYYYMMDD or YYYY-MM-DD,\n"
    "whose file is looked up in /home/pi/weather.\n"
    "\n"
    "  -o, --output FILE  write the PNG to FILE (or into FILE, a directory)\n"
    "                     instead of beside the day file, named YYYYMMDD.png\n"
    "      --svg          also write an SVG, named like the PNG\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Lines that are malformed or cut short are skipped and counted on stderr.\n"
    "Exit status: 0 drawn, 1 bad input file, 2 bad usage, 3 not drawn (gnuplot\n"
    "missing or failing, output not writable).\n";

// File names may hold anything; a message must stay one line on a terminal.
std::string printable(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if ((unsigned char)c < 0x20 || c == 0x7f)
            c = '?';
    return out;
}

} // namespace

void ChartCommand::tell(const std::string& message) const
{
    fprintf(stderr, "%s: %s\n", kName, printable(message).c_str());
}

int ChartCommand::complain(int status, const std::string& message) const
{
    tell(message);
    return status;
}

int ChartCommand::run(int argc, char** argv)
{
    switch (m_options.parse(argc, argv)) {
    case ChartOptions::Parsed::help:
        fputs(kUsage, stdout);
        return kDrawn;
    case ChartOptions::Parsed::version:
        print_version(kName);
        return kDrawn;
    case ChartOptions::Parsed::error:
        return complain(kBadUsage, m_options.error() + " (see sorami-chart --help)");
    case ChartOptions::Parsed::run:
        break;
    }
    return load() ? draw() : kBadInput;
}

bool ChartCommand::load()
{
    const std::string& input = m_options.input();
    if (!m_log.load(input)) {
        tell(input + ": " + m_log.error());
        return false;
    }
    if (m_log.skipped() > 0)
        tell("note: " + input + ": " + m_log.skip_note());
    if (m_log.samples().empty())
        tell(input + ": no readings to draw");
    return !m_log.samples().empty();
}

// Only a date, never the file's name, goes into the title: nothing the user
// typed reaches gnuplot.
std::string ChartCommand::title() const
{
    const std::optional<DayDate>& day = m_options.day();
    return day ? std::string(kTitle) + "  " + day->iso() : kTitle;
}

int ChartCommand::draw()
{
    PlotScript plot(m_log.samples(), title());
    ScratchDir scratch;
    if (!scratch.error().empty() || !scratch.write(PlotScript::kDataFile, plot.data()) ||
        !scratch.write(PlotScript::kScriptFile, plot.script(m_options.want_svg())))
        return complain(kNotDrawn, scratch.error());
    Gnuplot gnuplot;
    if (!gnuplot.run(scratch.path(), PlotScript::kScriptFile, kLog))
        return complain(kNotDrawn, gnuplot.error());
    std::string error;
    if (!deliver(scratch.file(PlotScript::kPngFile), m_options.png(), error) ||
        (m_options.want_svg() &&
         !deliver(scratch.file(PlotScript::kSvgFile), m_options.svg(), error)))
        return complain(kNotDrawn, error);
    return kDrawn;
}

// Copies a finished picture to where the user wants it; the day file itself
// is never overwritten.
bool ChartCommand::deliver(const std::string& from, const std::string& to, std::string& error) const
{
    std::error_code code;
    if (fs::equivalent(to, m_options.input(), code)) {
        error = "will not overwrite the day file " + to;
        return false;
    }
    if (fs::copy_file(from, to, fs::copy_options::overwrite_existing, code))
        return true;
    error = "cannot write " + to + ": " + code.message();
    return false;
}
