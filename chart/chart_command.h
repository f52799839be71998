// sorami-chart as a whole: reads a day's log and has gnuplot draw it.
#ifndef SORAMI_CHART_CHART_COMMAND_H
#define SORAMI_CHART_CHART_COMMAND_H

#include <optional>
#include <string>

#include "chart_options.h"
#include "command_line.h"
#include "day_log.h"
#include "delivery.h"
#include "interruption.h"
#include "scratch_dir.h"

class ChartCommand {
public:
    // Exit statuses.
    static constexpr int kDrawn = 0;
    static constexpr int kBadInput = 1;
    static constexpr int kBadUsage = cli::Program::kBadUsage;
    static constexpr int kNotDrawn = 3;

    ChartCommand();

    int run(int argc, char** argv);

private:
    std::string title() const;
    int parse_and_draw(int argc, char** argv);
    int draw();
    void correct();
    bool load();
    std::optional<double> height() const;
    int complain(int status, const std::string& message) const;
    std::string whole_pictures(const plot::ScratchDir& scratch) const;

    // First, so that a signal waits from the start until all is cleared up.
    cli::Interruption m_interruption;
    cli::Program m_program;
    ChartOptions m_options;
    daylog::DayLog m_log;
};

#endif
