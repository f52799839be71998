#include "replay_request.h"

#include <charconv>

namespace {

const char kForm[] = "not of the form \"YYYY-MM-DD\" or \"YYYY-MM-DD HH:MM-HH:MM\"";

// "HH:MM" as a minute of the day.
std::optional<int> clock_minute(std::string_view text)
{
    int hour = -1, minute = -1;
    if (text.size() != 5 || text[2] != ':')
        return std::nullopt;
    auto h = std::from_chars(text.data(), text.data() + 2, hour);
    auto m = std::from_chars(text.data() + 3, text.data() + 5, minute);
    if (h.ptr != text.data() + 2 || m.ptr != text.data() + 5 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}

} // namespace

std::optional<ReplayRequest> ReplayRequest::parse(std::string_view text, std::string& fault)
{
    fault = kForm;
    if (text.size() > kLongest)
        return std::nullopt;
    size_t blank = text.find(' ');
    std::optional<daylog::DayDate> day = daylog::DayDate::parse(text.substr(0, blank));
    if (!day)
        return std::nullopt;
    ReplayRequest request{*day};
    if (blank == text.npos) {
        fault.clear();
        return request;
    }
    std::string_view range = text.substr(blank + 1);
    std::optional<int> first = clock_minute(range.substr(0, 5));
    std::optional<int> last = range.size() == 11 && range[5] == '-' ? clock_minute(range.substr(6)) : std::nullopt;
    if (!first || !last)
        return std::nullopt;
    if (*last < *first) {
        fault = "the range ends before it begins";
        return std::nullopt;
    }
    request.first = *first;
    request.last = *last;
    fault.clear();
    return request;
}

bool ReplayRequest::covers(int second) const
{
    return second / 60 >= first && second / 60 <= last;
}
