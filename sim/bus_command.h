// A program of one's choice on the simulated bus: it runs as it is, with
// this process's environment (umockdev's preload library, and the testbed
// that the bus puts in UMOCKDEV_DIR), so its own open and ioctl calls on
// /dev/i2c-1 reach the simulated BME280, which measures weatherAt(now).
#ifndef SORAMI_EMU_BUS_COMMAND_H
#define SORAMI_EMU_BUS_COMMAND_H

#include "emulated_bus.h"
#include "spawned_program.h"
#include "weather_feed.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace emu {

// Construct it in a process under umockdev's preload library.
class BusCommand {
public:
    explicit BusCommand(const std::vector<std::string>& argv);
    BusCommand(const BusCommand&) = delete;
    BusCommand& operator=(const BusCommand&) = delete;

    // False, with a message on stderr, when it could not be started.
    bool start();
    // Its exit status; 128 + N when signal N ended it.
    int wait();
    pid_t pid() const;

private:
    std::vector<std::string> m_argv;
    EmulatedBus m_bus;
    WeatherFeed m_feed;
    SpawnedProgram m_program;
};

}

#endif
