// A request to send minutes again from the day files: one day, and on it a
// range of clock minutes, such as "2026-12-24 10:00-10:59" or "2026-12-24"
// for the whole day. One day at most, so that no request makes the station
// read more than one day file.
#ifndef SORAMI_MQTT_REPLAY_REQUEST_H
#define SORAMI_MQTT_REPLAY_REQUEST_H

#include <optional>
#include <string>
#include <string_view>

#include "day_date.h"

struct ReplayRequest {
    static constexpr size_t kLongest = 40;  // bytes; any longer is no request

    daylog::DayDate day;
    int first = 0;     // minute of the day on the clock, 0 to 1439
    int last = 1439;   // the last one asked for, not before `first`

    // The request, or nothing with `fault` saying why.
    static std::optional<ReplayRequest> parse(std::string_view text, std::string& fault);
    // Whether a line of the clock's `second` is asked for; both of an hour
    // that the clock repeats are.
    bool covers(int second) const;
};

#endif
