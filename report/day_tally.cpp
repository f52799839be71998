#include "day_tally.h"

// The days that Japan counts go by the temperature.
static_assert(station::kQuantities[0].value == &daylog::Sample::temperature);

void DayTally::add(CalendarDay day, const DaySummary& summary)
{
    if (!summary.has_samples())
        return;
    m_nDays++;
    for (size_t i = 0; i < station::kQuantityCount; i++) {
        const QuantitySummary& q = summary.quantity(i);
        if (!m_highest[i] || q.high.value > m_highest[i]->value)
            m_highest[i] = Record{q.high.value, day, q.high.second};
        if (!m_lowest[i] || q.low.value < m_lowest[i]->value)
            m_lowest[i] = Record{q.low.value, day, q.low.second};
        m_sums[i] += q.mean;
    }
    const QuantitySummary& temperature = summary.quantity(0);
    if (!m_highestLow || temperature.low.value > m_highestLow->value)
        m_highestLow = Record{temperature.low.value, day, temperature.low.second};
    if (!m_lowestHigh || temperature.high.value < m_lowestHigh->value)
        m_lowestHigh = Record{temperature.high.value, day, temperature.high.second};
    m_counts.add(temperature.high.value, temperature.low.value, summary.logged_whole());
}

int DayTally::days() const
{
    return m_nDays;
}

const std::optional<Record>& DayTally::highest(size_t quantity) const
{
    return m_highest[quantity];
}

const std::optional<Record>& DayTally::lowest(size_t quantity) const
{
    return m_lowest[quantity];
}

std::optional<double> DayTally::mean(size_t quantity) const
{
    return m_nDays ? std::optional<double>(m_sums[quantity] / m_nDays) : std::nullopt;
}

const std::optional<Record>& DayTally::highest_low() const
{
    return m_highestLow;
}

const std::optional<Record>& DayTally::lowest_high() const
{
    return m_lowestHigh;
}

const weather::DayCounts& DayTally::counts() const
{
    return m_counts;
}
