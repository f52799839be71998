#include "local_day.h"

#include <algorithm>

namespace daylog {

namespace {

const int kDay = 86400;

long offset_of(std::time_t instant)
{
    std::tm fields{};
    localtime_r(&instant, &fields);
    return fields.tm_gmtoff;
}

} // namespace

// Offsets reach ±14 hours, so the instants whose clock shows this day lie
// within a day either side of its midnight read as UTC; every offset in
// force then is found hour by hour.
LocalDay::LocalDay(const DayDate& day)
{
    std::tm fields{};
    fields.tm_year = day.year() - 1900;
    fields.tm_mon = day.month() - 1;
    fields.tm_mday = day.day();
    m_clockMidnight = timegm(&fields);
    for (std::time_t at = m_clockMidnight - kDay; at <= m_clockMidnight + 2 * kDay; at += 3600)
        if (long offset = offset_of(at); std::find(m_offsets.begin(), m_offsets.end(), offset) == m_offsets.end())
            m_offsets.push_back(offset);
    m_start = first_instant(m_clockMidnight);
    m_nLength = int(first_instant(m_clockMidnight + kDay) - m_start);
}

// The instants whose local clock shows `clock` (a clock reading counted
// as if it were UTC), earliest first.
std::vector<std::time_t> LocalDay::instants(std::time_t clock) const
{
    std::vector<std::time_t> found;
    for (long offset : m_offsets)
        if (offset_of(clock - offset) == offset)
            found.push_back(clock - offset);
    std::sort(found.begin(), found.end());
    return found;
}

// A time that the clock skipped stands where it would have been had the
// clock not jumped: by the offset before the jump, which the zone had at
// the earliest instant that could show it.
std::time_t LocalDay::first_instant(std::time_t clock) const
{
    std::vector<std::time_t> found = instants(clock);
    if (!found.empty())
        return found.front();
    return clock - offset_of(clock - *std::max_element(m_offsets.begin(), m_offsets.end()));
}

std::time_t LocalDay::start() const
{
    return m_start;
}

int LocalDay::length() const
{
    return m_nLength;
}

// A day far from any change of the zone's offset, as nearly every day is,
// needs no look-up of the zone's rules for each time.
std::vector<int> LocalDay::elapsed_at(int second_of_day) const
{
    if (m_offsets.size() == 1)
        return {second_of_day};
    const std::time_t clock = m_clockMidnight + second_of_day;
    std::vector<std::time_t> found = instants(clock);
    if (found.empty())
        found.push_back(first_instant(clock));
    std::vector<int> elapsed;
    for (std::time_t instant : found)
        elapsed.push_back(int(instant - m_start));
    return elapsed;
}

int LocalDay::utc_offset(int elapsed) const
{
    if (m_offsets.size() == 1)
        return int(m_offsets.front());
    return int(offset_of(m_start + elapsed));
}

} // namespace daylog
