// The station's day log: what its files are called and how its lines look
// (log_folder.h says where it lives). The station writes it; every reader
// takes it from here.
#ifndef SORAMI_DAYLOG_DAY_FORMAT_H
#define SORAMI_DAYLOG_DAY_FORMAT_H

#include <string>
#include <string_view>

namespace daylog {

inline constexpr std::string_view kLineEnd = "\r\n";
// The first line of every day file: time, temperature, humidity, pressure.
inline constexpr std::string_view kHeader = "時刻,温度,湿度,気圧\r\n";

// "YYYYMMDD.csv", the file of a local calendar day.
std::string file_name(int year, int month, int day);

// "h:mm:ss,t,h,p" with its CR LF, one decimal each, and always a decimal
// point whatever the locale: a decimal comma would split the fields.
std::string format_line(int hour, int minute, int second, double temperature, double humidity,
                        double pressure);

} // namespace daylog

#endif
