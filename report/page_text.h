// Small pieces of the pages' HTML: escaped text, links, numbers, dates.
#ifndef SORAMI_REPORT_PAGE_TEXT_H
#define SORAMI_REPORT_PAGE_TEXT_H

#include <string>
#include <string_view>

#include "calendar_day.h"

namespace page {

std::string escaped(std::string_view text);
std::string link(std::string_view href, std::string_view text);  // both escaped
// "← text" to an earlier page, "text →" to a later one.
std::string step_link(std::string_view href, std::string_view text, bool later);
std::string tenths(double value);                // "12.3"
std::string clock_time(int second_of_day);       // "9:05"
std::string weekday(CalendarDay day);            // "火"
std::string short_day(CalendarDay day);          // "12月22日 (火)"
std::string long_day(CalendarDay day);           // "2026年12月22日 (火)"
std::string html_name(std::string_view name);    // "name.html"

} // namespace page

#endif
