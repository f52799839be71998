#include "sea_level.h"

#include <cmath>

#include "reading_range.h"
#include "station_height.h"

namespace weather {

std::optional<double> sea_level_pressure(double hectopascals, double celsius, double metres)
{
    if (!daylog::within(hectopascals, daylog::kPressureRange) || !daylog::within(celsius, daylog::kTemperatureRange) ||
        !daylog::within(metres, kHeightRange))
        return std::nullopt;
    double column = kLapseRate * metres;
    return hectopascals * std::pow(1.0 - column / (celsius + column + kZeroCelsius), -kExponent);
}

} // namespace weather
