// The station's redraws as the emulated bus saw them: each redraw reads the
// sensor once (temperature, humidity, pressure), after setting it up again
// when the previous reading failed.
#ifndef SORAMI_SOAK_REDRAWS_H
#define SORAMI_SOAK_REDRAWS_H

#include "emulated_bus.h"

#include <chrono>
#include <vector>

namespace soak {

struct Redraw {
    double start = 0;      // its first transfer, in seconds since the epoch
    double lastRead = 0;   // its last data read went out (0: none)
    bool setUp = false;    // it began by setting the sensor up
    int transfers = 0;     // selections not counted
    int failed = 0;
    int error = 0;         // errno of the first failed transfer
    int goodReads = 0;     // of the three data registers' block reads

    bool readingsGood() const { return failed == 0 && goodReads == 3; }
};

// One entry per redraw, in order. The transfers of the set-up that the
// station does before its window opens count as a redraw of their own.
// `epochOffset` turns the log's steady-clock times into epoch seconds.
std::vector<Redraw> redrawsOf(const std::vector<emu::Transfer>& log,
                              const std::vector<emu::I2cAdapter::Clock::time_point>& times,
                              double epochOffset);

// Seconds of the steady clock since its epoch.
double steadySeconds(emu::I2cAdapter::Clock::time_point when);

}

#endif
