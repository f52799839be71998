#include "chart_options.h"

#include <filesystem>

#include "log_folder.h"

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

} // namespace

ChartOptions::ChartOptions() : CommandLine{{'o', "output", "a file name"}, {0, "svg", nullptr}} {}

ChartOptions::Parsed ChartOptions::parse(int argc, char** argv)
{
    std::string output;
    const Parsed parsed = CommandLine::parse(argc, argv, [&](const cli::Option& option, const char* value) {
        if (option.letter == 'o') {
            output = value;
            return !output.empty() || fail("option -o needs a file name, not an empty one");
        }
        m_bSvg = true;
        return true;
    });
    if (parsed != Parsed::run)
        return parsed;
    const std::vector<std::string>& days = operands();
    if (days.size() != 1)
        return refuse(days.empty() ? "no day file or date given" : "more than one day given");
    if (!choose_input(days[0]))
        return refuse("no such date: " + days[0]);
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
        m_input = daylog::log_dir() + "/" + m_day->file_name();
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

const std::string& ChartOptions::input() const
{
    return m_input;
}

std::string ChartOptions::log_dir() const
{
    return daylog::folder_of(m_input);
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
