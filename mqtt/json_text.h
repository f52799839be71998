// The little JSON that the published messages need, written by hand.
#ifndef SORAMI_MQTT_JSON_TEXT_H
#define SORAMI_MQTT_JSON_TEXT_H

#include <string>
#include <string_view>

// A quoted JSON string.
std::string json_string(std::string_view text);
// A number with one decimal and a point, as the day log has it.
std::string json_decimal(double value);

#endif
