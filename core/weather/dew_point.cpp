#include "dew_point.h"

#include <cmath>

namespace weather {

// ln(e / 6.112) = ln(RH / 100) + b t / (c + t), and the Magnus form solved
// for the temperature whose saturation pressure is e.
std::optional<double> dew_point(double celsius, double relative_humidity)
{
    if (!daylog::within(celsius, kMagnusRange) || !(relative_humidity > 0.0 && relative_humidity <= 100.0))
        return std::nullopt;
    double gamma = std::log(relative_humidity / 100.0) + kMagnusB * celsius / (kMagnusCelsius + celsius);
    double dew = kMagnusCelsius * gamma / (kMagnusB - gamma);
    if (!daylog::within(dew, kMagnusRange))
        return std::nullopt;
    return dew;
}

} // namespace weather
