#include "derived_quantity.h"

#include "dew_point.h"
#include "sea_level.h"

namespace weather {

std::optional<double> dew_point_of(const daylog::Sample& sample, double)
{
    return dew_point(sample.temperature, sample.humidity);
}

std::optional<double> sea_level_of(const daylog::Sample& sample, double metres)
{
    return sea_level_pressure(sample.pressure, sample.temperature, metres);
}

} // namespace weather
