// The days that the Japan Meteorological Agency counts by their highest and
// lowest temperature: 夏日 (highest 25 °C or more), 真夏日 (30 °C), 猛暑日
// (35 °C), 冬日 (lowest below 0 °C) and 真冬日 (highest below 0 °C), as its
// forecast terms name them, and the day of a lowest of 25 °C or more as its
// statistics count it: 熱帯夜 is the night's lowest, evening to morning,
// which a calendar day's lowest is not. Only a day logged whole counts: a gap may
// hide its highest or lowest.
#ifndef SORAMI_WEATHER_DAY_COUNTS_H
#define SORAMI_WEATHER_DAY_COUNTS_H

#include <array>
#include <vector>

#include "log_line.h"

namespace weather {

// A day is logged whole when no gap of it, its start and end included, has
// more minutes missing (reading_gap.h) than the step of the agency's
// ten-minute observations, so that no more than one of them could be missing.
inline constexpr int kLongestGapOfAWholeDay = 10;  // minutes missing

// day_length: the day's seconds, an hour more or less where the clock changes.
bool logged_whole(const std::vector<daylog::Sample>& samples, int day_length);

struct DayKind {
    const char* name;
    bool by_highest;  // else by the lowest
    bool at_least;    // the threshold or more; else below it
    double celsius;

    // Whether a day logged whole of these extremes is one.
    constexpr bool holds(double highest, double lowest) const
    {
        double value = by_highest ? highest : lowest;
        return at_least ? value >= celsius : value < celsius;
    }
};

inline constexpr DayKind kDayKinds[] = {
    {"夏日", true, true, 25.0},    {"真夏日", true, true, 30.0}, {"猛暑日", true, true, 35.0},
    {"日最低気温 25 °C 以上", false, true, 25.0}, {"冬日", false, false, 0.0},  {"真冬日", true, false, 0.0},
};
inline constexpr size_t kDayKindCount = std::size(kDayKinds);

class DayCounts {
public:
    // A day of these extremes, logged whole or not.
    void add(double highest, double lowest, bool whole);
    int count(size_t kind) const;  // as in kDayKinds
    int counted() const;           // days logged whole
    int left_out() const;          // days with a gap, not counted

private:
    std::array<int, kDayKindCount> m_counts{};
    int m_nCounted = 0;
    int m_nLeftOut = 0;
};

} // namespace weather

#endif
