// sorami-report as a whole: the options, one run over the site, its messages.
#ifndef SORAMI_REPORT_REPORT_COMMAND_H
#define SORAMI_REPORT_REPORT_COMMAND_H

#include <string>

#include "command_line.h"
#include "interruption.h"
#include "report_options.h"

class ReportCommand {
public:
    // Exit statuses.
    static constexpr int kDone = 0;
    static constexpr int kTrouble = 1;
    static constexpr int kBadUsage = cli::Program::kBadUsage;

    ReportCommand();

    int run(int argc, char** argv);

private:
    int report();

    // SIGINT and SIGTERM stop a run between its steps, no file half written.
    cli::Interruption m_interruption;
    cli::Program m_program;
    ReportOptions m_options;
};

#endif
