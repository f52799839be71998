// What the compensation of one reading cycle costs: temperature, humidity and
// pressure through the integer formulas, without the bus transfers. The
// calibration comes from the emulated sensor, so run it under
// umockdev-wrapper.
#include "bme280.h"
#include "emulated_bus.h"

#include <benchmark/benchmark.h>

namespace {

class CycleCompensation : public CBme280 {
public:
    void run(int32_t adcT, int32_t adcH, int32_t adcP)
    {
        benchmark::DoNotOptimize(calibration_T(adcT));
        benchmark::DoNotOptimize(calibration_H(adcH));
        benchmark::DoNotOptimize(calibration_P(adcP));
    }
};

void BM_CompensateCycle(benchmark::State& state)
{
    emu::EmulatedBus bus;
    CI2C i2c;
    CycleCompensation sensor;
    sensor.init(&i2c);
    int32_t adcT = 519888, adcH = 29500, adcP = 415148;
    for (auto _ : state) {
        benchmark::DoNotOptimize(adcT);
        benchmark::DoNotOptimize(adcH);
        benchmark::DoNotOptimize(adcP);
        sensor.run(adcT, adcH, adcP);
    }
}

} // namespace

BENCHMARK(BM_CompensateCycle);
BENCHMARK_MAIN();
