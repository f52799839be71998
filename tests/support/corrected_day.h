// A small day beside an owner's correction, and what every reader must show
// of it, worked by hand: the day-log reader, the chart, the report and the
// publisher are each held to the same figures. The tests run in Asia/Tokyo,
// or whatever zone they set: the correction's times are of the local clock,
// as the day file's are.
#pragma once

#include <string>

#include "text_files.h"

namespace corrected_day {

inline constexpr char kFile[] = "20261215.csv";
inline constexpr char kIso[] = "2026-12-15";

inline const std::string kText = kLogHeader +
                                 "9:00:00,21.0,99.0,1000.0\r\n"
                                 "9:01:00,21.0,99.0,1000.0\r\n"
                                 "9:02:00,22.0,50.0,1001.0\r\n"
                                 "9:03:00,22.0,50.0,1001.0\r\n";

// From 9:01 the sensor reads 1.5 °C warm, 2 % dry and 0.3 hPa low; from
// 9:03 0.5 °C cold and 0.5 hPa high, and the humidity right. The third
// line is no correction: it is said, and the others hold.
inline const std::string kCorrection =
    "# beside the Pi\n"
    "2026-12-15 09:01 temperature -1.5 humidity +2 pressure +0.3\n"
    "2026-12-15 09:02 temprature -9\n"
    "2026-12-15 09:03 temperature +0.5 pressure -0.5\n";
inline constexpr char kBadLine[] = "correction:3: \"2026-12-15 09:02 temprature -9\"";

struct Minute {
    const char* time;  // h:mm
    double temperature;
    double humidity;
    double pressure;
};

// 9:01's humidity, 99 + 2, is kept at 100 %.
inline constexpr Minute kCorrected[] = {
    {"9:00", 21.0, 99.0, 1000.0},
    {"9:01", 19.5, 100.0, 1000.3},
    {"9:02", 20.5, 52.0, 1001.3},
    {"9:03", 22.5, 50.0, 1000.5},
};

} // namespace corrected_day
