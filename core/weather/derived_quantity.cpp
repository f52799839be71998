#include "derived_quantity.h"

#include "dew_point.h"
#include "sea_level.h"

namespace weather {

std::optional<double> dew_point_of(const daylog::Sample& sample, double)
{
    return dew_point(sample.temperature, sample.humidity);
}

std::optional<double> absolute_humidity_of(const daylog::Sample& sample, double)
{
    return absolute_humidity(sample.temperature, sample.humidity);
}

std::optional<double> sea_level_of(const daylog::Sample& sample, double metres)
{
    return sea_level_pressure(sample.pressure, sample.temperature, metres);
}

std::optional<double> wbgt_of(const daylog::Sample& sample, double)
{
    return wbgt_indoor(sample.temperature, sample.humidity, sample.pressure);
}

std::optional<double> discomfort_of(const daylog::Sample& sample, double)
{
    return discomfort_index(sample.temperature, sample.humidity);
}

} // namespace weather
