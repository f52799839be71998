// sorami-chart as a whole: reads a day's log and has gnuplot draw it.
#ifndef SORAMI_CHART_CHART_COMMAND_H
#define SORAMI_CHART_CHART_COMMAND_H

#include <string>

#include "chart_options.h"
#include "day_log.h"

class ChartCommand {
public:
    // Exit statuses.
    static constexpr int kDrawn = 0;
    static constexpr int kBadInput = 1;
    static constexpr int kBadUsage = 2;
    static constexpr int kNotDrawn = 3;

    int run(int argc, char** argv);

private:
    std::string title() const;
    int draw();
    bool load();
    void tell(const std::string& message) const;
    int complain(int status, const std::string& message) const;
    bool deliver(const std::string& from, const std::string& to, std::string& error) const;

    ChartOptions m_options;
    DayLog m_log;
};

#endif
