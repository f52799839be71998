#include "day_format.h"

#include <clocale>
#include <cstdio>

#include <locale.h>

namespace daylog {

std::string time_of_day(int second)
{
    char text[16];
    snprintf(text, sizeof text, "%d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
    return text;
}

std::string format_line(int hour, int minute, int second, double temperature, double humidity,
                        double pressure)
{
    static const locale_t c_numeric = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    locale_t user = uselocale(c_numeric);
    char line[1024];
    snprintf(line, sizeof line, "%d:%02d:%02d,%.1f,%.1f,%.1f\r\n", hour, minute, second,
             temperature, humidity, pressure);
    uselocale(user);
    return line;
}

std::string_view trimmed(std::string_view text)
{
    const size_t start = text.find_first_not_of(kBlanks);
    if (start == text.npos)
        return {};
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

std::string_view without_line_end(std::string_view line)
{
    line.remove_suffix(line.ends_with('\n') ? 1 : 0);
    line.remove_suffix(line.ends_with('\r') ? 1 : 0);
    return line;
}

} // namespace daylog
