// The pressure's tendency over the last three hours as synoptic reports
// give it (WMO-No. 306, Manual on Codes, code tables 0200 and 0200 ppp):
// the amount of the change and its characteristic, the shape of the trace.
#ifndef SORAMI_WEATHER_PRESSURE_TENDENCY_H
#define SORAMI_WEATHER_PRESSURE_TENDENCY_H

#include <ctime>
#include <iterator>
#include <optional>
#include <vector>

namespace weather {

struct PressureReading {
    std::time_t when;
    double hectopascals;
};

struct Tendency {
    double amount;       // now less three hours before, hPa, to the tenth
    int characteristic;  // code table 0200: 0 to 8
};

// Three hours back, half way, and the readings between.
inline constexpr std::time_t kTendencySpan = 3 * 3600;
// How far from three hours back, and from half way, a reading may lie.
inline constexpr std::time_t kTendencySlack = 5 * 60;
// The earliest reading that the tendency up to `end` may take.
constexpr std::time_t tendency_start(std::time_t end)
{
    return end - kTendencySpan - kTendencySlack;
}
// A gap in the three hours with more minutes missing (reading_gap.h) leaves
// the shape unknown: no tendency.
inline constexpr int kTendencyLongestGap = 15;  // minutes missing
// A half of the three hours that changed less than this was steady: a few
// times the sensor's noise.
inline constexpr double kSteadyChange = 0.2;  // hPa

// The characteristic compares the three points as the means of the readings
// of a few minutes at each, so that one reading's noise decides no code: the
// minutes after three hours back, those about half way, those up to now.
// The same span at each keeps the two halves of a steady change equal.
inline constexpr std::time_t kTendencySmoothing = 4 * 60;

// Of readings in order of time, up to the latest; nothing where the three
// hours before it are not all there.
std::optional<Tendency> pressure_tendency(const std::vector<PressureReading>& readings);

// Code table 0200's characteristics (WMO-No. 306), each whole: in the
// code table's English words, Home Assistant's states, which automations
// name, and in the pages' Japanese.
struct Characteristic {
    const char* words;
    const char* japanese;
};

inline constexpr Characteristic kCharacteristics[] = {
    {"increasing, then decreasing", "上昇のち下降"},
    {"increasing, then steady; or increasing more slowly", "上昇のち横ばい、または上昇が緩やかに"},
    {"increasing", "上昇が続く"},
    {"decreasing or steady, then increasing; or increasing more rapidly", "下降か横ばいのち上昇、または上昇が急に"},
    {"steady", "横ばい"},
    {"decreasing, then increasing", "下降のち上昇"},
    {"decreasing, then steady; or decreasing more slowly", "下降のち横ばい、または下降が緩やかに"},
    {"decreasing", "下降が続く"},
    {"steady or increasing, then decreasing; or decreasing more rapidly", "横ばいか上昇のち下降、または下降が急に"},
};
static_assert(std::size(kCharacteristics) == 9);

} // namespace weather

#endif
