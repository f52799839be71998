#include "day_counts.h"

namespace weather {

bool logged_whole(const std::vector<daylog::Sample>& samples, int day_length)
{
    int last = 0;
    for (const daylog::Sample& sample : samples) {
        if (sample.elapsed - last > kLongestGapOfAWholeDay)
            return false;
        last = sample.elapsed;
    }
    return !samples.empty() && day_length - last <= kLongestGapOfAWholeDay;
}

void DayCounts::add(double highest, double lowest, bool whole)
{
    if (!whole) {
        m_nLeftOut++;
        return;
    }
    m_nCounted++;
    for (size_t i = 0; i < kDayKindCount; i++) {
        const DayKind& kind = kDayKinds[i];
        double value = kind.by_highest ? highest : lowest;
        if (kind.at_least ? value >= kind.celsius : value < kind.celsius)
            m_counts[i]++;
    }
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
