#include "minute.h"

#include <cstdio>
#include <ctime>

#include "json_text.h"
#include "quantity.h"

LogPosition Minute::position() const
{
    return {day.compact(), sample.second};
}

namespace {

// "+09:00" for an offset east of UTC of 32,400 s.
std::string offset_text(long seconds)
{
    long minutes = (seconds < 0 ? -seconds : seconds) / 60;
    char text[48];
    snprintf(text, sizeof text, "%c%02ld:%02ld", seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}

} // namespace

std::string Minute::iso_time() const
{
    std::tm local{};
    strptime(day.iso().c_str(), "%Y-%m-%d", &local);
    local.tm_hour = sample.second / 3600;
    local.tm_min = sample.second / 60 % 60;
    local.tm_sec = sample.second % 60;
    // Let the zone's rules decide whether summer time applies then.
    local.tm_isdst = -1;
    std::tm normalised = local;
    mktime(&normalised);
    char text[48];
    snprintf(text, sizeof text, "T%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return day.iso() + text + offset_text(normalised.tm_gmtoff);
}

std::string Minute::json() const
{
    std::vector<JsonField> fields{{"time", json_string(iso_time())}};
    for (const station::Quantity& quantity : station::kQuantities)
        fields.push_back({quantity.key, json_decimal(sample.*quantity.value)});
    return json_object(fields);
}
