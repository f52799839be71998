// The station's day log: how its lines look (day_date.h names its files,
// log_folder.h says where they live). The station writes it; every reader
// takes it from here.
#ifndef SORAMI_DAYLOG_DAY_FORMAT_H
#define SORAMI_DAYLOG_DAY_FORMAT_H

#include <string>
#include <string_view>

namespace daylog {

inline constexpr std::string_view kLineEnd = "\r\n";
// The first line of every day file: time, temperature, humidity, pressure.
inline constexpr std::string_view kHeader = "時刻,温度,湿度,気圧\r\n";
// A UTF-8 byte-order mark, which some editors put at the start of a file
// they save; readers take the file as if it were not there.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A line as a reader takes it: without its LF and a CR before it, as an
// editor may have saved the file with LF ends.
std::string_view without_line_end(std::string_view line);

// The blanks between and around the words of a line of a setting or a file
// an owner writes: a CR stays of a line an editor ended with CR LF.
inline constexpr char kBlanks[] = " \t\r";
// The text without blanks at either end.
std::string_view trimmed(std::string_view text);

// "h:mm:ss", a second of the day as a line gives its time.
std::string time_of_day(int second);

// "h:mm:ss,t,h,p" with its CR LF, one decimal each, and always a decimal
// point whatever the locale: a decimal comma would split the fields.
std::string format_line(int hour, int minute, int second, double temperature, double humidity,
                        double pressure);

} // namespace daylog

#endif
