#include "private_launch.h"

namespace emu {

PrivateLaunch launchOnBus(const EmulatedBus& bus, const std::filesystem::path& folder,
                          const std::vector<std::string>& command, const std::string& morePreload)
{
    PrivateLaunch launch{folder, command, bus.childEnv()};
    for (std::string& setting : launch.environment)
        if (setting.starts_with("LD_PRELOAD=") && !morePreload.empty())
            setting += ":" + morePreload;
    return launch;
}

std::vector<std::string> launcherArgv(const PrivateLaunch& launch)
{
    std::vector<std::string> argv{SORAMI_WEATHER_NAMESPACE, "--at", launch.at};
    for (const std::string& setting : launch.environment)
        argv.insert(argv.end(), {"--setenv", setting});
    argv.insert(argv.end(), {"--", launch.folder.string()});
    argv.insert(argv.end(), launch.command.begin(), launch.command.end());
    return argv;
}

}
