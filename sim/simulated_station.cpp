#include "simulated_station.h"

#include "private_launch.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string_view>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace emu {

namespace {

const char kPreloadVariable[] = "LD_PRELOAD=";
const char kBusPreload[] = "libumockdev-preload";

// The preloaded libraries other than the bus's own (libfaketime, say), in
// their order.
std::string otherPreloads()
{
    const char* preload = getenv("LD_PRELOAD");
    std::istringstream entries(preload ? preload : "");
    std::string entry, others;
    while (std::getline(entries, entry, ':')) {
        std::istringstream words(entry);
        for (std::string word; words >> word;)
            if (word.find(kBusPreload) == std::string::npos)
                others += (others.empty() ? "" : ":") + word;
    }
    return others;
}

// This process's environment without its preload libraries, which only the
// program gets again.
std::vector<std::string> launcherEnvironment()
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with(kPreloadVariable))
            variables.push_back(*variable);
    return variables;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

int statusOf(int waitStatus)
{
    return WIFSIGNALED(waitStatus) ? 128 + WTERMSIG(waitStatus) : WEXITSTATUS(waitStatus);
}

} // namespace

SimulatedStation::SimulatedStation(const StationOptions& options)
    : m_options(options), m_feed(m_bus.sensor(), typicalCalibration())
{
}

SimulatedStation::~SimulatedStation()
{
    if (m_nPid > 0) {
        kill(m_nPid, SIGTERM);
        wait();
    }
}

EmulatedBus& SimulatedStation::bus()
{
    return m_bus;
}

bool SimulatedStation::start()
{
    std::error_code error;
    const std::filesystem::path logDir = std::filesystem::absolute(m_options.logDir, error);
    std::filesystem::create_directories(logDir, error);
    if (error) {
        std::cerr << "simulated-station: cannot make the log folder " << logDir << ": "
                  << error.message() << '\n';
        return false;
    }
    std::vector<std::string> argv =
        launcherArgv(launchOnBus(m_bus, logDir, {m_options.program}, otherPreloads()));
    std::vector<std::string> env = launcherEnvironment();
    const std::vector<char*> argvPointers = pointers(argv), envPointers = pointers(env);
    const int err =
        posix_spawn(&m_nPid, argv[0].c_str(), nullptr, nullptr, argvPointers.data(), envPointers.data());
    if (err == 0)
        return true;
    m_nPid = -1;
    std::cerr << "simulated-station: cannot start " << argv[0] << ": " << strerror(err) << '\n';
    return false;
}

int SimulatedStation::wait()
{
    if (m_nPid <= 0)
        return -1;
    int status = 0;
    pid_t done;
    do
        done = waitpid(m_nPid, &status, 0);
    while (done < 0 && errno == EINTR);
    m_nPid = -1;
    return done < 0 ? -1 : statusOf(status);
}

pid_t SimulatedStation::pid() const
{
    return m_nPid;
}

}
