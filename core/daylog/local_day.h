// A calendar day on the local clock of the process's time zone (TZ): when
// it began, how long it lasted, and when its clock showed a time of day:
// once, twice in the hour that the end of summer time repeats, never in the
// hour that its start skips.
#ifndef SORAMI_DAYLOG_LOCAL_DAY_H
#define SORAMI_DAYLOG_LOCAL_DAY_H

#include <ctime>
#include <vector>

#include "day_date.h"

namespace daylog {

// Seconds in the longest local day, one that repeats an hour.
inline constexpr int kLongestDay = 25 * 3600;

// How far a clock may drift, less than any minute the station skips. A
// moment further than that past the clock lies ahead of it, and every
// reader of the day files holds it back until the clock reaches it; a clock
// set back by more than that ran ahead before (day_log.h).
inline constexpr int kClockDrift = 120;
inline bool ahead_of_clock(std::time_t moment, std::time_t now)
{
    return moment > now + kClockDrift;
}

class LocalDay {
public:
    explicit LocalDay(const DayDate& day);

    std::time_t start() const;  // 0:00:00, or the first instant after it
    int length() const;         // in seconds: 86400, or an hour more or less across a change
    // The seconds since start() at which the clock showed this second of
    // the day, earliest first; for a time it skipped, where it would have been.
    std::vector<int> elapsed_at(int second_of_day) const;
    // Seconds east of UTC that the zone had at that moment of the day.
    int utc_offset(int elapsed) const;

private:
    std::time_t first_instant(std::time_t clock) const;
    std::vector<std::time_t> instants(std::time_t clock) const;

    // The day's 0:00:00 read as if it were UTC: the local clock as a count.
    std::time_t m_clockMidnight;
    std::vector<long> m_offsets;  // every offset that the zone has around the day
    std::time_t m_start;
    int m_nLength;
};

} // namespace daylog

#endif
