#include "station_command.h"

namespace soak {

namespace {

// ASan's allocator asks the clock before libfaketime has settled, which
// hangs; without a quarantine, freed memory is used again at once, as
// without ASan, so that the resident size means the same.
const char kAsanOptions[] =
    "ASAN_OPTIONS=detect_leaks=0:allocator_release_to_os_interval_ms=-1:quarantine_size_mb=0";

} // namespace

emu::PrivateLaunch stationLaunch(const emu::EmulatedBus& bus, const std::string& program,
                                 const RunFolder& folder, const std::string& morePreload)
{
    emu::PrivateLaunch launch = emu::launchOnBus(bus, folder.pi(), {program}, morePreload);
    launch.environment.push_back(kAsanOptions);
    launch.at = "/home/pi";
    return launch;
}

ChildProcess::Environment commandEnvironment()
{
    return {{"LD_PRELOAD", std::nullopt}, {"LANG", "C.UTF-8"}, {"LC_ALL", std::nullopt}, {"FC_LANG", std::nullopt}};
}

}
