// What is worked out from a minute's three readings when it is read, never
// logged: the dew point, and the sea-level pressure once the station's
// height is set. Each as the pages and Home Assistant name it.
#ifndef SORAMI_WEATHER_DERIVED_QUANTITY_H
#define SORAMI_WEATHER_DERIVED_QUANTITY_H

#include <iterator>
#include <optional>

#include "log_line.h"

namespace weather {

struct DerivedQuantity {
    const char* label;  // on the pages
    const char* unit;
    const char* key;    // in JSON and in MQTT topics
    const char* name;   // Home Assistant's
    const char* device_class;
    bool needs_height;
    // Nothing where the readings are outside what its formula holds for.
    std::optional<double> (*value)(const daylog::Sample& sample, double metres);
};

std::optional<double> dew_point_of(const daylog::Sample& sample, double metres);
std::optional<double> sea_level_of(const daylog::Sample& sample, double metres);

inline constexpr DerivedQuantity kDerivedQuantities[] = {
    {"露点", "°C", "dew_point", "Dew point", "temperature", false, dew_point_of},
    {"海面気圧", "hPa", "sea_level_pressure", "Sea-level pressure", "atmospheric_pressure", true, sea_level_of},
};
inline constexpr size_t kDerivedCount = std::size(kDerivedQuantities);

// The charts draw the sea-level pressure beside the station's in the
// pressure panel, each line named as the Japan Meteorological Agency names
// it; the station's keeps the panel's colour.
inline constexpr size_t kSeaLevel = 1;
inline constexpr char kSeaLevelColour[] = "#7d3c98";
inline constexpr char kStationPressureName[] = "現地気圧";

} // namespace weather

#endif
