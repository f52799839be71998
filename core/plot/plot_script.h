// The gnuplot script and data file that draw a day's samples in three panels,
// the sea-level pressure beside the station's once the station's height is set.
#ifndef SORAMI_PLOT_PLOT_SCRIPT_H
#define SORAMI_PLOT_PLOT_SCRIPT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "day_date.h"
#include "local_day.h"
#include "log_line.h"

namespace plot {

class PlotScript {
public:
    // gnuplot runs in a private directory and sees only these names, so no
    // path from the command line ever becomes part of a gnuplot command.
    static constexpr const char* kDataFile = "day.dat";
    static constexpr const char* kScriptFile = "chart.gp";
    static constexpr const char* kPngFile = "chart.png";
    static constexpr const char* kSvgFile = "chart.svg";
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 960;
    // Samples further apart than this are not joined by a line.
    static constexpr int kMaxStepSeconds = 180;

    // With the day, its hours are drawn as they passed: 25 on the day that
    // repeats an hour, 23 on the day that skips one.
    PlotScript(const std::vector<daylog::Sample>& samples, std::string title,
               std::optional<daylog::DayDate> day = std::nullopt, std::optional<double> height = std::nullopt);

    // Hours, the three values and 1 for a sample alone between two gaps,
    // with the height the sea-level pressure (NaN where there is none); a
    // blank line at every gap.
    std::string data() const;
    std::string script(bool svg) const;

private:
    std::string drawing(const char* terminal, const char* output) const;
    std::string panels() const;
    std::string hours_axis() const;
    double hours_shown() const;

    const std::vector<daylog::Sample>& m_samples;
    std::string m_title;
    std::optional<daylog::LocalDay> m_day;
    std::optional<double> m_height;
};

} // namespace plot

#endif
