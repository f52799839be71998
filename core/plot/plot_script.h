// The gnuplot script and data file that draw a day's samples in three panels.
#ifndef SORAMI_PLOT_PLOT_SCRIPT_H
#define SORAMI_PLOT_PLOT_SCRIPT_H

#include <string>
#include <string_view>
#include <vector>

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

    PlotScript(const std::vector<daylog::Sample>& samples, std::string title);

    // Hours, the three values and 1 for a sample alone between two gaps; a
    // blank line at every gap.
    std::string data() const;
    std::string script(bool svg) const;
    // The SVG alone, for programs that want no PNG.
    std::string svg_script() const;

private:
    std::string drawing(const char* terminal, const char* output) const;
    std::string panels() const;

    const std::vector<daylog::Sample>& m_samples;
    std::string m_title;
};

} // namespace plot

#endif
