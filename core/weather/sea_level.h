// The station's pressure reduced to sea level, as weather maps, forecasts
// and the Japan Meteorological Agency's observations give it.
#ifndef SORAMI_WEATHER_SEA_LEVEL_H
#define SORAMI_WEATHER_SEA_LEVEL_H

#include <optional>

namespace weather {

// The reduction that the Japan Meteorological Agency uses for its own
// stations: a column of air below the station whose temperature falls
// 0.0065 K a metre upwards from the station's, that is
//   p0 = p (1 - 0.0065 h / (t + 0.0065 h + 273.15)) ^ -5.257,
// the hypsometric equation of a standard-atmosphere lapse rate.
inline constexpr double kLapseRate = 0.0065;  // kelvin a metre
inline constexpr double kExponent = 5.257;    // g / (R L) of dry air
inline constexpr double kZeroCelsius = 273.15;

// Nothing where the station's pressure, temperature or height is no
// reading or height at all.
std::optional<double> sea_level_pressure(double hectopascals, double celsius, double metres);

} // namespace weather

#endif
