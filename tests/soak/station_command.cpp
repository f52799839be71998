#include "station_command.h"

#include <unistd.h>

namespace soak {

namespace {

const char kBusPreload[] = "libumockdev-preload.so.0";
// ASan's allocator asks the clock before libfaketime has settled, which
// hangs; without a quarantine, freed memory is used again at once, as
// without ASan, so that the resident size means the same.
const char kAsanOptions[] =
    "ASAN_OPTIONS=detect_leaks=0:allocator_release_to_os_interval_ms=-1:quarantine_size_mb=0";

} // namespace

StationLaunch launchOnBus(const emu::EmulatedBus& bus, const std::string& program,
                          const RunFolder& folder, const std::string& morePreload)
{
    StationLaunch launch{folder.home(), program, kBusPreload, {kAsanOptions}, folder.output()};
    if (!morePreload.empty())
        launch.preload += ":" + morePreload;
    for (const std::string& variable : bus.childEnv())
        if (!variable.starts_with("LD_PRELOAD="))
            launch.environment.push_back(variable);
    return launch;
}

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

ChildProcess::Environment commandEnvironment()
{
    return {{"LD_PRELOAD", std::nullopt}, {"LANG", "C.UTF-8"}, {"LC_ALL", std::nullopt}, {"FC_LANG", std::nullopt}};
}

}
