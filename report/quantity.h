// The three quantities of the log, as the pages show them.
#ifndef SORAMI_REPORT_QUANTITY_H
#define SORAMI_REPORT_QUANTITY_H

#include <cstddef>
#include <string>

#include "log_line.h"
#include "reading_range.h"

struct Quantity {
    double daylog::Sample::*value;
    size_t column;  // in the log's header
    const char* unit;
    const char* colour;  // those of sorami-chart's panels
    daylog::Range range;  // what the sensor can read: no axis goes beyond

    std::string label() const;  // the header's name: 温度, 湿度, 気圧
};

inline constexpr Quantity kQuantities[] = {
    {&daylog::Sample::temperature, 1, "°C", "#c0392b", daylog::kTemperatureRange},
    {&daylog::Sample::humidity, 2, "%", "#2471a3", daylog::kHumidityRange},
    {&daylog::Sample::pressure, 3, "hPa", "#1e8449", daylog::kPressureRange},
};
inline constexpr size_t kQuantityCount = std::size(kQuantities);

#endif
