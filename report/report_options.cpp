#include "report_options.h"

#include "log_folder.h"

ReportOptions::ReportOptions() : CommandLine{{'l', "log-dir", "a folder"}, {'o', "out", "a folder"}} {}

ReportOptions::Parsed ReportOptions::parse(int argc, char** argv)
{
    m_logDir = daylog::log_dir();
    m_out.clear();
    const Parsed parsed = CommandLine::parse(argc, argv, [&](const cli::Option& option, const char* value) {
        (option.letter == 'l' ? m_logDir : m_out) = value;
        return true;
    });
    if (parsed != Parsed::run)
        return parsed;
    if (!operands().empty())
        return refuse("unexpected argument " + operands()[0]);
    if (m_logDir.empty())
        return refuse("an empty log folder name");
    if (m_out.empty())
        m_out = m_logDir + "/report";
    return Parsed::run;
}

const std::string& ReportOptions::log_dir() const
{
    return m_logDir;
}

const std::string& ReportOptions::out() const
{
    return m_out;
}
