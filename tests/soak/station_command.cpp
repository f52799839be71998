#include "station_command.h"

#include <unistd.h>

namespace soak {

std::vector<std::string> stationCommand(const StationLaunch& launch)
{
    std::vector<std::string> argv{"unshare"};
    if (geteuid() != 0)
        argv.push_back("--map-root-user");
    // $1 becomes /home, $2 takes the output, the rest is the command.
    const char script[] = "mount --bind \"$1\" /home && out=$2 && shift 2 && exec \"$@\" >\"$out\" 2>&1";
    argv.insert(argv.end(), {"--mount", "--propagation", "private", "sh", "-c", script, "sh",
                             launch.home.string(), launch.output.string(), "env",
                             "LD_PRELOAD=" + launch.preload});
    argv.insert(argv.end(), launch.environment.begin(), launch.environment.end());
    argv.push_back(launch.program);
    return argv;
}

}
