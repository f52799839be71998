// One data line of the station's day log: "h:mm:ss,temperature,humidity,pressure".
#ifndef SORAMI_DAYLOG_LOG_LINE_H
#define SORAMI_DAYLOG_LOG_LINE_H

#include <optional>
#include <string_view>

namespace daylog {

struct Sample {
    int second;          // of the day on the clock, 0 to 86399, as the line says
    double temperature;  // degrees Celsius
    double humidity;     // percent relative humidity
    double pressure;     // hectopascals
    // In true time: seconds since the day began, past 86399 on a day with
    // an hour repeated, and the zone's offset east of UTC then. The reader
    // of a day file works them out; a line alone has its clock's second and
    // no offset.
    int elapsed = 0;
    int utc_offset = 0;
};

// Why a line was not taken; none for a good line. cut_short (a last line
// without its CR LF), out_of_order (a time not later in true time than
// the line before, by a clock's drift at most) and clock_ahead (a line that
// a clock running ahead wrote, found out when the clock was set back) only
// the reader of the whole file can tell.
enum class LineFault {
    none, field_count, bad_time, bad_value, out_of_range, cut_short, out_of_order, clock_ahead, kinds
};

// Reads a line without its CR LF into sample.
LineFault parse_log_line(std::string_view line, Sample& sample);
// The second of the day of a line's time field; nothing when it has none.
std::optional<int> parse_log_time(std::string_view line);

} // namespace daylog

#endif
