#include "chart_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "gnuplot.h"
#include "picture_check.h"
#include "plot_script.h"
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

// The length of the UTF-8 sequence at the start of text; 0 when it is none.
size_t utf8_length(std::string_view text, char32_t& code)
{
    const unsigned char lead = text[0];
    const size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3
                                                          : lead < 0xF5 ? 4 : 0;
    if (length == 0 || text.size() < length)
        return 0;
    code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (text[i] & 0x3F);
    }
    return length;
}

bool is_control(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// File names may hold anything; a message must stay one line on a terminal,
// with no control character of either range (U+009B starts an escape
// sequence as ESC [ does) and no broken UTF-8 that a terminal might take
// for one.
std::string printable(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        char32_t code = 0;
        const size_t length = utf8_length(text, code);
        out += length == 0 || is_control(code) ? std::string_view("?") : text.substr(0, length);
        text.remove_prefix(std::max<size_t>(length, 1));
    }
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

// SIGINT or SIGTERM: gnuplot ended and the files cleared up, the status
// says so as the shell's would.
int ChartCommand::run(int argc, char** argv)
{
    const int status = parse_and_draw(argc, argv);
    const int signo = m_interruption.signal();
    return signo ? 128 + signo : status;
}

int ChartCommand::parse_and_draw(int argc, char** argv)
{
    switch (m_options.parse(argc, argv)) {
    case ChartOptions::Parsed::help:
        fputs(kUsage, stdout);
        return kDrawn;
    case ChartOptions::Parsed::version:
        cli::print_version(kName);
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
    const std::optional<daylog::DayDate>& day = m_options.day();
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
    if (!gnuplot.run(scratch.path(), PlotScript::kScriptFile, kLog, m_interruption))
        return m_interruption.signal() ? kNotDrawn : complain(kNotDrawn, gnuplot.error());
    if (std::string fault = whole_pictures(scratch); !fault.empty())
        return complain(kNotDrawn, fault);
    if (m_interruption.signal())
        return kNotDrawn;
    Delivery delivery;
    std::string error;
    if (!stage(delivery, scratch.read(PlotScript::kPngFile), m_options.png(), error) ||
        (m_options.want_svg() &&
         !stage(delivery, scratch.read(PlotScript::kSvgFile), m_options.svg(), error)) ||
        !delivery.deliver())
        return complain(kNotDrawn, error.empty() ? delivery.error() : error);
    return kDrawn;
}

// Empty when gnuplot's pictures are whole, else what is wrong.
std::string ChartCommand::whole_pictures(const ScratchDir& scratch) const
{
    const char* cut = !is_whole_png(scratch.read(PlotScript::kPngFile)) ? "PNG"
                      : m_options.want_svg() && !is_whole_svg(scratch.read(PlotScript::kSvgFile))
                          ? "SVG"
                          : nullptr;
    if (!cut)
        return "";
    return std::string("gnuplot made an incomplete ") + cut + "; is the temporary folder " +
           fs::path(scratch.path()).parent_path().native() + " full?";
}

// The day file itself is never overwritten.
bool ChartCommand::stage(Delivery& delivery, const std::string& bytes, const std::string& to,
                         std::string& error) const
{
    std::error_code code;
    if (fs::equivalent(to, m_options.input(), code)) {
        error = "will not overwrite the day file " + to;
        return false;
    }
    if (delivery.stage(bytes, to))
        return true;
    error = delivery.error();
    return false;
}
