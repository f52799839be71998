// The raw values that a BME280 measures in given weather: the datasheet's
// double-precision compensation, inverted.
#ifndef SORAMI_EMU_WEATHER_RAW_H
#define SORAMI_EMU_WEATHER_RAW_H

#include "sim_bme280.h"
#include "weather.h"

namespace emu {

// For each quantity the raw value whose compensation comes nearest to the
// weather, temperature first: its fine temperature enters the other two, as
// on the chip. The registers' no-measurement values (kPowerOnRaw) are never
// given; their neighbour serves instead.
Raw rawFor(const Calibration& calibration, const Weather& weather);

}

#endif
