// The station on a simulated sensor: the real `sorami` as a child process,
// reaching an emulated bus whose BME280 measures weatherAt(now), in a private
// mount namespace in which a folder of one's choice is /home/pi/weather. The
// program stays as it is, its constant paths included.
#ifndef SORAMI_EMU_SIMULATED_STATION_H
#define SORAMI_EMU_SIMULATED_STATION_H

#include "bus_program.h"

#include <string>

namespace emu {

struct StationOptions {
    std::string program;   // the sorami binary
    std::string logDir;    // shown to it as /home/pi/weather; made when missing
};

// Starts the station as `program` (weather-namespace, which becomes
// sorami); false, with a message on stderr, when it could not be started.
// The bus is there for faults while the station runs.
bool startStation(BusProgram& program, const StationOptions& options);

}

#endif
