// The command that starts sorami for a long run: in a private mount
// namespace whose /home is a folder of the caller's, so that its
// /home/pi/weather lies in that folder. Only sorami itself gets the preload
// libraries (the emulated bus, a faked clock): unshare, the shell and mount
// must not reach the testbed. Run it with LD_PRELOAD removed from the
// environment; sorami keeps the process id of the command.
#ifndef SORAMI_SOAK_STATION_COMMAND_H
#define SORAMI_SOAK_STATION_COMMAND_H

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

std::vector<std::string> stationCommand(const StationLaunch& launch);

}

#endif
