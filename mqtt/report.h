// The program's one way of telling: a line on standard error.
#ifndef SORAMI_MQTT_REPORT_H
#define SORAMI_MQTT_REPORT_H

#include <string>

void report(const std::string& line);

#endif
