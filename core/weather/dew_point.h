// The dew point: the temperature to which the air must cool, at the same
// pressure and moisture, for its water vapour to saturate it.
#ifndef SORAMI_WEATHER_DEW_POINT_H
#define SORAMI_WEATHER_DEW_POINT_H

#include <optional>

#include "reading_range.h"

namespace weather {

// The Magnus form of the saturation vapour pressure over water, with the
// constants of WMO-No. 8 (2018), Annex 4.B: e_w(t) = 6.112 exp(17.62 t / (243.12 + t)) hPa,
// stated for -45 to 60 degrees Celsius.
inline constexpr double kMagnusHectopascals = 6.112;
inline constexpr double kMagnusB = 17.62;
inline constexpr double kMagnusCelsius = 243.12;
inline constexpr daylog::Range kMagnusRange{-45.0, 60.0};  // degrees Celsius

// e_w(t) in hPa, over water below 0 degrees too; nothing outside the range.
std::optional<double> saturation_vapour_pressure(double celsius);

// Over water below 0 degrees too, as weather services give it. Nothing for
// a temperature outside the form's range, a humidity of 0 or outside 0 to
// 100 percent, or a dew point that would fall below the range.
std::optional<double> dew_point(double celsius, double relative_humidity);

} // namespace weather

#endif
