#include "heat.h"

#include <cmath>

#include "dew_point.h"
#include "sea_level.h"

namespace weather {

namespace {

bool humidity_within(double relative_humidity)
{
    return daylog::within(relative_humidity, daylog::kHumidityRange);
}

double psychrometer_coefficient(double wet)
{
    return 6.53e-4 * (1.0 + 0.000944 * wet);
}

// Forty halvings of the span leave far less than a thousandth of a degree.
const int kHalvings = 40;

} // namespace

std::optional<double> absolute_humidity(double celsius, double relative_humidity)
{
    std::optional<double> saturation = saturation_vapour_pressure(celsius);
    if (!saturation || !humidity_within(relative_humidity))
        return std::nullopt;
    double pascals = relative_humidity / 100.0 * *saturation * 100.0;
    return pascals / (kWaterVapourGasConstant * (celsius + kZeroCelsius)) * 1000.0;
}

// The excess e_w(t_w) - A p (t - t_w) - e grows with t_w, from at most 0 at
// the dew point to at least 0 at the air's temperature: halved between.
std::optional<double> wet_bulb(double celsius, double relative_humidity, double hectopascals)
{
    std::optional<double> saturation = saturation_vapour_pressure(celsius);
    std::optional<double> dew = dew_point(celsius, relative_humidity);
    if (!saturation || !dew || !daylog::within(hectopascals, daylog::kPressureRange))
        return std::nullopt;
    double vapour = relative_humidity / 100.0 * *saturation;
    double low = *dew, high = celsius;
    for (int i = 0; i < kHalvings; i++) {
        double wet = (low + high) / 2;
        double excess = *saturation_vapour_pressure(wet) -
                        psychrometer_coefficient(wet) * hectopascals * (celsius - wet) - vapour;
        (excess < 0 ? low : high) = wet;
    }
    return (low + high) / 2;
}

std::optional<double> wbgt_indoor(double celsius, double relative_humidity, double hectopascals)
{
    if (!daylog::within(celsius, kWbgtTemperatureRange) || !daylog::within(relative_humidity, kWbgtHumidityRange))
        return std::nullopt;
    std::optional<double> wet = wet_bulb(celsius, relative_humidity, hectopascals);
    if (!wet)
        return std::nullopt;
    return 0.7 * *wet + 0.3 * celsius;
}

std::optional<double> discomfort_index(double celsius, double relative_humidity)
{
    if (!daylog::within(celsius, daylog::kTemperatureRange) || !humidity_within(relative_humidity))
        return std::nullopt;
    return 0.81 * celsius + 0.01 * relative_humidity * (0.99 * celsius - 14.3) + 46.3;
}

const char* level_of(const Levels& levels, double value)
{
    const double shown = std::round(value * 10) / 10;
    const char* name = levels.levels[0].name;
    for (size_t i = 1; i < levels.count; i++)
        if (shown >= levels.levels[i].from)
            name = levels.levels[i].name;
    return name;
}

} // namespace weather
