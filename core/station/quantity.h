// The three quantities that the station measures, as every program names,
// draws and publishes them.
#ifndef SORAMI_STATION_QUANTITY_H
#define SORAMI_STATION_QUANTITY_H

#include <cstddef>
#include <iterator>
#include <string>

#include "log_line.h"
#include "reading_range.h"
#include "sensor_correction.h"

namespace station {

struct Quantity {
    double daylog::Sample::*value;
    size_t column;        // in the day log's header, and in the chart's data
    const char* unit;
    daylog::Range range;  // what the sensor can measure
    const char* colour;   // of its chart panel and its figures on the pages
    const char* key;      // in JSON and in MQTT topics
    const char* device_class;  // Home Assistant's

    std::string label() const;  // the header's name: 温度, 湿度, 気圧
};

inline constexpr Quantity kQuantities[] = {
    {&daylog::Sample::temperature, 1, "°C", daylog::kTemperatureRange, "#c0392b", "temperature",
     "temperature"},
    {&daylog::Sample::humidity, 2, "%", daylog::kHumidityRange, "#2471a3", "humidity",
     "humidity"},
    {&daylog::Sample::pressure, 3, "hPa", daylog::kPressureRange, "#1e8449", "pressure",
     "atmospheric_pressure"},
};
inline constexpr size_t kQuantityCount = std::size(kQuantities);

// A correction as the pages and charts say it: "温度 -1.5 °C、湿度 +2 %
// (2027-01-03 15:30から)", or "補正なし (…から)".
std::string correction_label(const daylog::CorrectionStep& step);

} // namespace station

#endif
