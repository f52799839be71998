// The command line of sorami-report: where the day files are and where the
// site goes.
#ifndef SORAMI_REPORT_REPORT_OPTIONS_H
#define SORAMI_REPORT_REPORT_OPTIONS_H

#include <string>

#include "command_line.h"

class ReportOptions {
public:
    using Parsed = cli::CommandLine::Parsed;

    ReportOptions();

    Parsed parse(int argc, char** argv);

    const std::string& error() const;
    const std::string& log_dir() const;
    const std::string& out() const;

private:
    cli::CommandLine m_line;
    std::string m_logDir;
    std::string m_out;
};

#endif
