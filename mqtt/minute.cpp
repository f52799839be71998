#include "minute.h"

#include <cstdio>
#include <ctime>

#include "json_text.h"

LogPosition Minute::position() const
{
    return {day.compact(), sample.second};
}

std::string Minute::iso_time() const
{
    std::tm local{};
    strptime(day.iso().c_str(), "%Y-%m-%d", &local);
    local.tm_hour = sample.second / 3600;
    local.tm_min = sample.second / 60 % 60;
    local.tm_sec = sample.second % 60;
    // Let the zone's rules decide whether summer time applies then.
    local.tm_isdst = -1;
    std::tm asked = local;
    mktime(&local);
    long offset = local.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    char text[64];
    snprintf(text, sizeof text, "%sT%02d:%02d:%02d%c%02ld:%02ld", day.iso().c_str(), asked.tm_hour,
             asked.tm_min, asked.tm_sec, sign, offset / 60, offset % 60);
    return text;
}

std::string Minute::json() const
{
    return json_object({{"time", json_string(iso_time())},
                        {"temperature", json_decimal(sample.temperature)},
                        {"humidity", json_decimal(sample.humidity)},
                        {"pressure", json_decimal(sample.pressure)}});
}
