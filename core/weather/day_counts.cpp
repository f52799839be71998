#include "day_counts.h"

#include "reading_gap.h"

namespace weather {

bool logged_whole(const std::vector<daylog::Sample>& samples, int day_length)
{
    // The day's ends stand as readings of the minutes just outside it.
    long long last = -60;
    for (const daylog::Sample& sample : samples) {
        if (minutes_missing(last, sample.elapsed) > kLongestGapOfAWholeDay)
            return false;
        last = sample.elapsed;
    }
    return !samples.empty() && minutes_missing(last, day_length) <= kLongestGapOfAWholeDay;
}

void DayCounts::add(double highest, double lowest, bool whole)
{
    if (!whole) {
        m_nLeftOut++;
        return;
    }
    m_nCounted++;
    for (size_t i = 0; i < kDayKindCount; i++)
        m_counts[i] += kDayKinds[i].holds(highest, lowest);
}

int DayCounts::count(size_t kind) const
{
    return m_counts[kind];
}

int DayCounts::counted() const
{
    return m_nCounted;
}

int DayCounts::left_out() const
{
    return m_nLeftOut;
}

} // namespace weather
