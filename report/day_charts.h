// The day charts of sorami-chart, as SVG: the days to draw go into one
// scratch folder, a folder each, and a single gnuplot run draws them all.
#ifndef SORAMI_REPORT_DAY_CHARTS_H
#define SORAMI_REPORT_DAY_CHARTS_H

#include <string>
#include <vector>

#include "calendar_day.h"
#include "interruption.h"
#include "log_line.h"
#include "scratch_dir.h"

class DayCharts {
public:
    // False, with error() set, when the scratch folder cannot take the day.
    bool add(CalendarDay day, const std::vector<daylog::Sample>& samples);
    bool empty() const;
    // False, with error() set, when gnuplot cannot draw them or a signal
    // came while it drew.
    bool draw(plot::Interruption& interruption);
    std::string picture(CalendarDay day) const;  // the SVG drawn
    const std::string& error() const;

private:
    bool fail(std::string reason);

    plot::ScratchDir m_scratch{"sorami-report"};
    std::string m_script;
    std::string m_error;
};

#endif
