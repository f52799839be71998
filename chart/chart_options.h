// The command line of sorami-chart: what to draw and where to put it.
#ifndef SORAMI_CHART_CHART_OPTIONS_H
#define SORAMI_CHART_CHART_OPTIONS_H

#include <optional>
#include <string>

#include "command_line.h"
#include "day_date.h"

class ChartOptions : private cli::CommandLine {
public:
    using CommandLine::error;
    using CommandLine::options;
    using CommandLine::Parsed;

    ChartOptions();

    Parsed parse(int argc, char** argv);

    const std::string& input() const;  // the day file to read
    std::string log_dir() const;       // its folder, which holds the station's height
    const std::string& png() const;    // where the PNG goes
    std::string svg() const;           // where the SVG goes, next to the PNG
    bool want_svg() const;
    const std::optional<daylog::DayDate>& day() const;  // when the file names its day

private:
    bool choose_input(const std::string& argument);
    void choose_png(const std::string& output);

    std::string m_input;
    std::string m_png;
    bool m_bSvg = false;
    std::optional<daylog::DayDate> m_day;
};

#endif
