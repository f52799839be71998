#include "log_line.h"

#include <array>
#include <charconv>
#include <cmath>

#include "reading_range.h"

namespace daylog {

namespace {

const size_t kFieldCount = 4;

using daylog::kHumidityRange;
using daylog::kPressureRange;
using daylog::kTemperatureRange;
using daylog::within;

// Up to `count` parts of a text; the number it has, or count + 1 when it
// has more. Without allocating: a report reads millions of lines.
template <size_t count>
size_t split(std::string_view text, char separator, std::array<std::string_view, count>& parts)
{
    size_t n = 0;
    for (size_t end; (end = text.find(separator)) != text.npos; text.remove_prefix(end + 1)) {
        if (n == count)
            return count + 1;
        parts[n++] = text.substr(0, end);
    }
    if (n == count)
        return count + 1;
    parts[n++] = text;
    return n;
}

bool parse_digits(std::string_view text, size_t min_length, size_t max_length, int limit,
                  int& value)
{
    if (text.size() < min_length || text.size() > max_length)
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return value < limit;
}

bool parse_time(std::string_view text, int& second_of_day)
{
    std::array<std::string_view, 3> parts;
    int hour, minute, second;
    if (split(text, ':', parts) != parts.size() || !parse_digits(parts[0], 1, 2, 24, hour) ||
        !parse_digits(parts[1], 2, 2, 60, minute) || !parse_digits(parts[2], 2, 2, 60, second))
        return false;
    second_of_day = (hour * 60 + minute) * 60 + second;
    return true;
}

// Fixed notation only and always with a point, whatever the locale.
bool parse_reading(std::string_view text, double& value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    return error == std::errc() && stop == end && std::isfinite(value);
}

} // namespace

std::optional<int> parse_log_time(std::string_view line)
{
    int second;
    if (!parse_time(line.substr(0, line.find(',')), second))
        return std::nullopt;
    return second;
}

LineFault parse_log_line(std::string_view line, Sample& sample)
{
    std::array<std::string_view, kFieldCount> fields;
    if (split(line, ',', fields) != kFieldCount)
        return LineFault::field_count;
    if (!parse_time(fields[0], sample.second))
        return LineFault::bad_time;
    sample.elapsed = sample.second;
    sample.utc_offset = 0;
    if (!parse_reading(fields[1], sample.temperature) ||
        !parse_reading(fields[2], sample.humidity) || !parse_reading(fields[3], sample.pressure))
        return LineFault::bad_value;
    // A corrupt line: drawn, it would squash the real day into a flat line.
    if (!within(sample.temperature, kTemperatureRange) ||
        !within(sample.humidity, kHumidityRange) || !within(sample.pressure, kPressureRange))
        return LineFault::out_of_range;
    return LineFault::none;
}

} // namespace daylog
