#include "report_options.h"

#include <getopt.h>

#include "day_format.h"

ReportOptions::Parsed ReportOptions::fail(std::string reason)
{
    m_error = std::move(reason);
    return Parsed::error;
}

ReportOptions::Parsed ReportOptions::parse(int argc, char** argv)
{
    static const option longs[] = {{"log-dir", required_argument, nullptr, 'l'},
                                   {"out", required_argument, nullptr, 'o'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {nullptr, 0, nullptr, 0}};
    m_logDir = daylog::kLogDir;
    m_out.clear();
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":l:o:hV", longs, nullptr)) != -1;) {
        if (c == 'h')
            return Parsed::help;
        if (c == 'V')
            return Parsed::version;
        if (c == 'l')
            m_logDir = optarg;
        else if (c == 'o')
            m_out = optarg;
        else if (c == ':')
            return fail(std::string("option ") + argv[optind - 1] + " needs a folder");
        else
            return fail(std::string("unknown option ") + argv[optind - 1]);
    }
    if (optind < argc)
        return fail(std::string("unexpected argument ") + argv[optind]);
    if (m_logDir.empty())
        return fail("an empty log folder name");
    if (m_out.empty())
        m_out = m_logDir + "/report";
    return Parsed::run;
}

const std::string& ReportOptions::error() const
{
    return m_error;
}

const std::string& ReportOptions::log_dir() const
{
    return m_logDir;
}

const std::string& ReportOptions::out() const
{
    return m_out;
}
