#include "dew_point.h"

#include <cmath>

namespace weather {

std::optional<double> saturation_vapour_pressure(double celsius)
{
    if (!daylog::within(celsius, kMagnusRange))
        return std::nullopt;
    return kMagnusHectopascals * std::exp(kMagnusB * celsius / (kMagnusCelsius + celsius));
}

// The vapour pressure e = RH / 100 e_w(t), and the Magnus form solved for
// the temperature whose saturation pressure is e.
std::optional<double> dew_point(double celsius, double relative_humidity)
{
    std::optional<double> saturation = saturation_vapour_pressure(celsius);
    if (!saturation || !(relative_humidity > 0.0 && relative_humidity <= 100.0))
        return std::nullopt;
    double gamma = std::log(relative_humidity / 100.0 * *saturation / kMagnusHectopascals);
    double dew = kMagnusCelsius * gamma / (kMagnusB - gamma);
    if (!daylog::within(dew, kMagnusRange))
        return std::nullopt;
    return dew;
}

} // namespace weather
