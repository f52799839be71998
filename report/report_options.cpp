#include "report_options.h"

#include "day_format.h"

ReportOptions::ReportOptions() : m_line{{'l', "log-dir", "a folder"}, {'o', "out", "a folder"}} {}

ReportOptions::Parsed ReportOptions::parse(int argc, char** argv)
{
    m_logDir = daylog::kLogDir;
    m_out.clear();
    const Parsed parsed = m_line.parse(argc, argv, [&](const cli::Option& option, const char* value) {
        (option.letter == 'l' ? m_logDir : m_out) = value;
        return true;
    });
    if (parsed != Parsed::run)
        return parsed;
    if (!m_line.operands().empty())
        return m_line.refuse("unexpected argument " + m_line.operands()[0]);
    if (m_logDir.empty())
        return m_line.refuse("an empty log folder name");
    if (m_out.empty())
        m_out = m_logDir + "/report";
    return Parsed::run;
}

const std::string& ReportOptions::error() const
{
    return m_line.error();
}

const std::string& ReportOptions::log_dir() const
{
    return m_logDir;
}

const std::string& ReportOptions::out() const
{
    return m_out;
}
