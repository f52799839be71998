// What the sensor can measure at all: a value outside is no reading, in the
// station's driver as in a day log's line.
#ifndef SORAMI_DAYLOG_READING_RANGE_H
#define SORAMI_DAYLOG_READING_RANGE_H

namespace daylog {

struct Range {
    double low;
    double high;
};
inline constexpr Range kTemperatureRange{-40.0, 85.0};  // degrees Celsius
inline constexpr Range kHumidityRange{0.0, 100.0};      // percent
inline constexpr Range kPressureRange{300.0, 1100.0};   // hectopascals

// False for NaN.
inline bool within(double value, Range range)
{
    return value >= range.low && value <= range.high;
}

} // namespace daylog

#endif
