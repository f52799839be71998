// The command line of sorami-report: where the day files are and where the
// site goes.
#ifndef SORAMI_REPORT_REPORT_OPTIONS_H
#define SORAMI_REPORT_REPORT_OPTIONS_H

#include <string>

#include "command_line.h"

class ReportOptions : private cli::CommandLine {
public:
    using CommandLine::error;
    using CommandLine::options;
    using CommandLine::Parsed;

    ReportOptions();

    Parsed parse(int argc, char** argv);

    const std::string& log_dir() const;
    const std::string& out() const;

private:
    std::string m_logDir;
    std::string m_out;
};

#endif
