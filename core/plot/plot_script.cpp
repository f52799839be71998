#include "plot_script.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "day_log.h"
#include "derived_quantity.h"
#include "quantity.h"

namespace plot {

namespace {

// Noto's JP cut: pango falls back to it for any glyph, and it draws the kanji
// in their Japanese forms whatever the locale says.
const char kFont[] = "Noto Sans CJK JP,11";

// A gnuplot string literal: single quotes take everything literally except a
// doubled quote. The texts are the program's own; no file name is ever one.
std::string quoted(std::string_view text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? "''" : std::string(1, c);
    return out + "'";
}

std::string printed(const char* format, auto... values)
{
    char text[256];
    snprintf(text, sizeof text, format, values...);
    return text;
}

// In true time, so that a repeated hour comes after the first.
double hours(const daylog::Sample& sample)
{
    return sample.elapsed / 3600.0;
}

bool joined(const daylog::Sample& earlier, const daylog::Sample& later)
{
    return later.elapsed - earlier.elapsed <= PlotScript::kMaxStepSeconds;
}

// The point of the day's maximum or minimum, with its value and time beside it.
std::string extreme_label(const station::Quantity& panel, const daylog::Sample& sample, bool maximum,
                          double hours_shown)
{
    double x = hours(sample);
    const bool late = x > hours_shown - 3;
    const char* align = x < 3 ? "left" : late ? "right" : "center";
    int dx = x < 3 ? 1 : late ? -1 : 0;
    std::string label = printed("%s %.1f %s (%d:%02d)", maximum ? "最高" : "最低",
                                sample.*panel.value, panel.unit, sample.second / 3600,
                                sample.second / 60 % 60);
    return printed("set label %s at %.5f,%.1f %s front boxed point pt 7 ps 1.2 lc rgb '%s' "
                   "offset %d,%.1f\n",
                   quoted(label).c_str(), x, sample.*panel.value, align, panel.colour, dx,
                   maximum ? 0.9 : -0.9);
}

std::string extreme_labels(const std::vector<daylog::Sample>& samples, const station::Quantity& panel,
                           double hours_shown)
{
    auto by_value = [&](const daylog::Sample& a, const daylog::Sample& b) {
        return a.*panel.value < b.*panel.value;
    };
    // The first time of the day each extreme is reached.
    return extreme_label(panel, *std::max_element(samples.begin(), samples.end(), by_value), true,
                         hours_shown) +
           extreme_label(panel, *std::min_element(samples.begin(), samples.end(), by_value), false,
                         hours_shown);
}

// A line of a data column of the file ('' for the one before), named in
// the key or not; a lone sample between two gaps has no line to show it:
// it gets a dot.
std::string series(const std::string& file, size_t column, const char* colour, const char* name)
{
    std::string key = name ? "title " + quoted(name) : "notitle";
    return printed("%s using 1:%zu with lines lw 1.5 lc rgb '%s' %s, \\\n"
                   "  '' using 1:($5 > 0 ? $%zu : NaN) with points pt 7 ps 0.7 lc rgb '%s' notitle",
                   file.c_str(), column, colour, key.c_str(), column, colour);
}

// The sea-level pressure, where the data has it, is the column after the dot's.
const size_t kSeaLevelColumn = 6;

std::string panel_commands(const std::vector<daylog::Sample>& samples, const station::Quantity& panel,
                           bool bottom, double hours_shown, bool sea_level)
{
    std::string title = panel.label() + " (" + panel.unit + ")";
    std::string text = "unset label\nset title " + quoted(title) + "\n";
    text += "set ylabel " + quoted(panel.unit) + "\n";
    text += "set xlabel " + quoted(bottom ? daylog::DayLog::column_names()[0] : "") + "\n";
    text += extreme_labels(samples, panel, hours_shown);
    std::string file = quoted(PlotScript::kDataFile);
    if (!sea_level)
        return text + "plot " + series(file, panel.column + 1, panel.colour, nullptr) + "\n";
    return text + "set key top center horizontal opaque\nplot " +
           series(file, panel.column + 1, panel.colour, weather::kStationPressureName) + ", \\\n  " +
           series("''", kSeaLevelColumn, weather::kSeaLevelColour, weather::kDerivedQuantities[weather::kSeaLevel].label) +
           "\n";
}

} // namespace

PlotScript::PlotScript(const std::vector<daylog::Sample>& samples, std::string title,
                       std::optional<daylog::DayDate> day, std::optional<double> height)
    : m_samples(samples), m_title(std::move(title)), m_height(height)
{
    if (day)
        m_day.emplace(*day);
}

double PlotScript::hours_shown() const
{
    return m_day ? m_day->length() / 3600.0 : 24;
}

// A day of 24 hours has a tic every two; a longer or shorter one has its
// even clock hours where they fell, the first pass of a repeated hour.
std::string PlotScript::hours_axis() const
{
    if (!m_day || m_day->length() == 86400)
        return "set xrange [0:24]\nset xtics 0,2,24 format '%.0f:00'\nset mxtics 2\n";
    std::string tics;
    for (int hour = 0; hour < 24; hour += 2)
        tics += printed("'%d:00' %.5f, ", hour, m_day->elapsed_at(hour * 3600).front() / 3600.0);
    return printed("set xrange [0:%.5f]\n", hours_shown()) + "set xtics (" + tics +
           printed("'24:00' %.5f)\n", hours_shown());
}

std::string PlotScript::data() const
{
    std::string text;
    for (size_t i = 0; i < m_samples.size(); i++) {
        const daylog::Sample& s = m_samples[i];
        bool after_gap = i == 0 || !joined(m_samples[i - 1], s);
        bool before_gap = i + 1 == m_samples.size() || !joined(s, m_samples[i + 1]);
        if (i > 0 && after_gap)
            text += "\n";
        text += printed("%.5f %.1f %.1f %.1f %d", hours(s), s.temperature, s.humidity,
                        s.pressure, after_gap && before_gap);
        if (m_height) {
            std::optional<double> reduced = weather::sea_level_of(s, *m_height);
            text += reduced ? printed(" %.1f", *reduced) : " NaN";
        }
        text += "\n";
    }
    return text;
}

std::string PlotScript::drawing(const char* terminal, const char* output) const
{
    return printed("set terminal %s size %d,%d font %s noenhanced\n", terminal, kWidth, kHeight,
                   quoted(kFont).c_str()) +
           "set output " + quoted(output) + "\n" + panels();
}

std::string PlotScript::script(bool svg) const
{
    std::string text = "set encoding utf8\n" + drawing("pngcairo", kPngFile);
    return svg ? text + drawing("svg", kSvgFile) : text;
}

std::string PlotScript::panels() const
{
    std::string text = "set multiplot layout 3,1 title " + quoted(m_title) + "\n";
    text += hours_axis();
    text += "set grid xtics mxtics ytics\nset format y '%g'\n";
    // Room above the maximum and below the minimum for their labels, which
    // hide the grid behind them.
    text += "set autoscale yfix\nset offsets 0,0,graph 0.35,graph 0.35\n";
    text += "set style textbox opaque noborder\nset lmargin 11\nset rmargin 4\n";
    for (size_t i = 0; i < station::kQuantityCount; i++)
        text += panel_commands(m_samples, station::kQuantities[i], i + 1 == station::kQuantityCount,
                               hours_shown(), m_height && station::kQuantities[i].value == &daylog::Sample::pressure);
    return text + "unset multiplot\nunset output\n";
}

} // namespace plot
