// What a run of days comes to: each quantity's highest and lowest with the
// day and time they were reached, the highest of the days' lowest
// temperatures and the lowest of their highest, the mean of the days'
// means, the days that Japan counts.
#ifndef SORAMI_REPORT_DAY_TALLY_H
#define SORAMI_REPORT_DAY_TALLY_H

#include <array>
#include <optional>

#include "calendar_day.h"
#include "day_counts.h"
#include "day_summary.h"

struct Record {
    double value;
    CalendarDay day;
    int second;  // of the day, the first time it was reached
};

class DayTally {
public:
    // A day with samples; days are added in order, so the first day a
    // record was reached keeps it.
    void add(CalendarDay day, const DaySummary& summary);

    int days() const;  // with samples
    const std::optional<Record>& highest(size_t quantity) const;  // as in station::kQuantities
    const std::optional<Record>& lowest(size_t quantity) const;
    std::optional<double> mean(size_t quantity) const;  // of the days' means
    // The warmest night and the coldest day, as the news in Japan reports
    // them: the highest of the days' lowest temperatures, the lowest of
    // their highest.
    const std::optional<Record>& highest_low() const;
    const std::optional<Record>& lowest_high() const;
    const weather::DayCounts& counts() const;

private:
    int m_nDays = 0;
    std::array<std::optional<Record>, station::kQuantityCount> m_highest;
    std::array<std::optional<Record>, station::kQuantityCount> m_lowest;
    std::optional<Record> m_highestLow, m_lowestHigh;
    std::array<double, station::kQuantityCount> m_sums{};
    weather::DayCounts m_counts;
};

#endif
