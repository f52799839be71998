// The command that starts sorami for a long run or a benchmark: in a private
// mount namespace whose /home is a folder of the caller's, so that its
// /home/pi/weather lies in that folder. Only sorami itself gets the preload
// libraries (the emulated bus, a faked clock): unshare, the shell and mount
// must not reach the testbed. sorami keeps the process id of the command.
#ifndef SORAMI_SOAK_STATION_COMMAND_H
#define SORAMI_SOAK_STATION_COMMAND_H

#include "child_process.h"
#include "emulated_bus.h"
#include "run_folder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace soak {

struct StationLaunch {
    std::filesystem::path home;            // becomes /home
    std::string program;                   // the sorami binary
    std::string preload;                   // LD_PRELOAD for sorami alone
    std::vector<std::string> environment;  // more NAME=VALUE for sorami alone
    std::filesystem::path output;          // its standard output and error go here
};

// sorami on the bus, with the folder's home and output; `morePreload`
// (libfaketime, say) follows the bus's library.
StationLaunch launchOnBus(const emu::EmulatedBus& bus, const std::string& program,
                          const RunFolder& folder, const std::string& morePreload = "");

std::vector<std::string> stationCommand(const StationLaunch& launch);

// What the command runs with: the caller's environment without its preload
// libraries, in a locale with a decimal point.
ChildProcess::Environment commandEnvironment();

}

#endif
