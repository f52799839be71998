// The station on a simulated sensor: the real `sorami` as a child process,
// reaching an emulated bus whose BME280 measures weatherAt(now), in a private
// mount namespace in which a folder of one's choice is /home/pi/weather. The
// program stays as it is, its constant paths included.
#ifndef SORAMI_EMU_SIMULATED_STATION_H
#define SORAMI_EMU_SIMULATED_STATION_H

#include "emulated_bus.h"
#include "spawned_program.h"
#include "weather_feed.h"

#include <string>
#include <sys/types.h>

namespace emu {

struct StationOptions {
    std::string program;   // the sorami binary
    std::string logDir;    // shown to it as /home/pi/weather; made when missing
};

// Construct it in a process under umockdev's preload library (as the bus
// needs). The bus is there for faults while the station runs.
class SimulatedStation {
public:
    explicit SimulatedStation(const StationOptions& options);
    SimulatedStation(const SimulatedStation&) = delete;
    SimulatedStation& operator=(const SimulatedStation&) = delete;

    EmulatedBus& bus();
    // False, with a message on stderr, when it could not be started.
    bool start();
    // The program's exit status; 128 + N when signal N ended it.
    int wait();
    // The child: weather-namespace, which becomes sorami.
    pid_t pid() const;

private:
    StationOptions m_options;
    EmulatedBus m_bus;
    WeatherFeed m_feed;
    SpawnedProgram m_program;  // still running at the end: ended and reaped
};

}

#endif
