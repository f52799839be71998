// sorami-mqtt's name, as its lines, its device in Home Assistant and its
// client ids carry it, and its one way of telling: a line on standard error.
#ifndef SORAMI_MQTT_PROGRAM_NAME_H
#define SORAMI_MQTT_PROGRAM_NAME_H

#include <string>

inline constexpr char kProgramName[] = "sorami-mqtt";

// "sorami-mqtt: line" on standard error, made printable.
void report(const std::string& line);

#endif
