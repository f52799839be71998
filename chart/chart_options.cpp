#include "chart_options.h"

#include <filesystem>

#include <getopt.h>

#include "day_format.h"

namespace fs = std::filesystem;

namespace {

// name with its extension replaced, or the extension added when it has
// another one: a file that is no .csv is never overwritten by its picture.
std::string with_extension(const std::string& name, const std::string& from, const char* to)
{
    if (name.size() > from.size() && name.ends_with(from))
        return name.substr(0, name.size() - from.size()) + to;
    return name + to;
}

// The option that getopt_long turned down, as it was written: a short one
// may sit inside a group ("-xy"), a long one may carry "=value".
std::string unknown_option(char** argv)
{
    if (optopt != 0)
        return std::string("-") + char(optopt);
    const std::string word = argv[optind - 1];
    return word.starts_with("--") ? word.substr(0, word.find('=')) : word;
}

} // namespace

ChartOptions::Parsed ChartOptions::fail(std::string reason)
{
    m_error = std::move(reason);
    return Parsed::error;
}

ChartOptions::Parsed ChartOptions::parse(int argc, char** argv)
{
    static const option longs[] = {{"output", required_argument, nullptr, 'o'},
                                   {"svg", no_argument, nullptr, 's'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
    std::string output;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":o:h", longs, nullptr)) != -1;) {
        if (c == 'h')
            return Parsed::help;
        if (c == 'V')
            return Parsed::version;
        if (c == 'o' && !*optarg)
            return fail("option -o needs a file name, not an empty one");
        if (c == 'o')
            output = optarg;
        else if (c == 's')
            m_bSvg = true;
        else if (c == ':')
            return fail(std::string("option ") + argv[optind - 1] + " needs a file name");
        else
            return fail("unknown option " + unknown_option(argv));
    }
    if (argc - optind != 1)
        return fail(argc == optind ? "no day file or date given" : "more than one day given");
    if (!choose_input(argv[optind]))
        return fail(std::string("no such date: ") + argv[optind]);
    choose_png(output);
    return Parsed::run;
}

// A date means that day's file in the log directory; anything else is a path
// (write ./20240315 for a file of that name in the current directory).
// False for a date that names no real day.
bool ChartOptions::choose_input(const std::string& argument)
{
    if (!daylog::DayDate::has_date_form(argument)) {
        m_input = argument;
        m_day = daylog::DayDate::from_file_name(fs::path(argument).filename().native());
        return true;
    }
    m_day = daylog::DayDate::parse(argument);
    if (m_day)
        m_input = std::string(daylog::kLogDir) + "/" +
                  daylog::file_name(m_day->year(), m_day->month(), m_day->day());
    return m_day.has_value();
}

void ChartOptions::choose_png(const std::string& output)
{
    std::string beside = with_extension(m_input, ".csv", ".png");
    std::error_code ignored;
    if (output.empty())
        m_png = beside;
    else if (fs::is_directory(output, ignored))
        m_png = (fs::path(output) / fs::path(beside).filename()).native();
    else
        m_png = output;
}

const std::string& ChartOptions::error() const
{
    return m_error;
}

const std::string& ChartOptions::input() const
{
    return m_input;
}

const std::string& ChartOptions::png() const
{
    return m_png;
}

std::string ChartOptions::svg() const
{
    return with_extension(m_png, ".png", ".svg");
}

bool ChartOptions::want_svg() const
{
    return m_bSvg;
}

const std::optional<daylog::DayDate>& ChartOptions::day() const
{
    return m_day;
}
