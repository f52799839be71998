#include "simulated_station.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace emu {

namespace {

const char kPreloadVariable[] = "LD_PRELOAD=";
const char kTestbedVariable[] = "UMOCKDEV_DIR=";
const char kBusPreload[] = "libumockdev-preload";

// Run by /bin/sh inside the new mount namespace, as root there:
//   $1 the log folder, $2 the program, the rest NAME=VALUE for its environment.
// Where /home/pi or its weather folder is missing, its parent is covered
// with a tmpfs that shows the parent's entries again (mounted from the
// original through an open descriptor), so that nothing is written to the
// disk and the user's own home stays as it was.
const char kNamespaceScript[] = R"sh(set -e
logdir=$1 program=$2
shift 2
cover() {
    exec 3<"$1"
    mount -t tmpfs -o mode=755 sorami "$1"
    for entry in /proc/self/fd/3/* /proc/self/fd/3/.[!.]* /proc/self/fd/3/..?*; do
        name=${entry##*/}
        if [ -L "$entry" ]; then
            cp -P "$entry" "$1/$name"
        elif [ -d "$entry" ]; then
            mkdir "$1/$name"
            mount --rbind "$entry" "$1/$name"
        elif [ -e "$entry" ]; then
            : >"$1/$name"
            mount --bind "$entry" "$1/$name"
        fi
    done
    exec 3<&-
}
if [ ! -d /home/pi ]; then
    cover /home
    mkdir -p /home/pi/weather
elif [ ! -d /home/pi/weather ]; then
    cover /home/pi
    mkdir /home/pi/weather
fi
mount --bind "$logdir" /home/pi/weather
exec env "$@" "$program"
)sh";

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The preloaded libraries other than the bus's own (libfaketime, say), in
// their order, separated by spaces.
std::string otherPreloads()
{
    const char* preload = getenv("LD_PRELOAD");
    std::istringstream entries(preload ? preload : "");
    std::string entry, others;
    while (std::getline(entries, entry, ':')) {
        std::istringstream words(entry);
        for (std::string word; words >> word;)
            if (word.find(kBusPreload) == std::string::npos)
                others += (others.empty() ? "" : " ") + word;
    }
    return others;
}

// This process's environment without the bus: unshare, the shell and mount
// must not reach the testbed.
std::vector<std::string> helperEnvironment()
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        if (!startsWith(*variable, kPreloadVariable) && !startsWith(*variable, kTestbedVariable))
            variables.push_back(*variable);
    if (const std::string others = otherPreloads(); !others.empty())
        variables.push_back(kPreloadVariable + others);
    return variables;
}

// What sorami alone gets on top: the bus, and the other preloads again.
std::vector<std::string> programEnvironment(const EmulatedBus& bus)
{
    std::vector<std::string> variables = bus.childEnv();
    const std::string others = otherPreloads();
    for (std::string& variable : variables)
        if (startsWith(variable, kPreloadVariable) && !others.empty())
            variable += " " + others;
    return variables;
}

// A user who is not root becomes root of a user namespace of their own,
// which may then mount in its mount namespace.
std::vector<std::string> unshareCommand()
{
    std::vector<std::string> argv{"unshare"};
    if (geteuid() != 0)
        argv.push_back("--map-root-user");
    for (const char* flag : {"--mount", "--propagation", "private", "--", "/bin/sh", "-c"})
        argv.push_back(flag);
    argv.push_back(kNamespaceScript);
    argv.push_back("sorami-namespace");
    return argv;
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
    std::vector<std::string> argv = unshareCommand();
    argv.push_back(logDir.string());
    argv.push_back(m_options.program);
    for (const std::string& variable : programEnvironment(m_bus))
        argv.push_back(variable);
    std::vector<std::string> env = helperEnvironment();
    const std::vector<char*> argvPointers = pointers(argv), envPointers = pointers(env);
    const int err =
        posix_spawnp(&m_nPid, "unshare", nullptr, nullptr, argvPointers.data(), envPointers.data());
    if (err == 0)
        return true;
    m_nPid = -1;
    std::cerr << "simulated-station: cannot start unshare: " << strerror(err) << '\n';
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
