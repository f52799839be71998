// weather-namespace: runs a program in a private mount namespace in which a
// folder of one's choice is the station's log folder /home/pi/weather.
#include "log_folder.h"
#include "private_mounts.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <getopt.h>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] =
    "Usage: weather-namespace [--at PATH] [--setenv NAME=VALUE]... FOLDER PROGRAM [ARG]...\n"
    "Runs PROGRAM in a private mount namespace in which FOLDER is seen at PATH\n"
    "(default /home/pi/weather; absent there when FOLDER is missing); every other\n"
    "path stays as it is. NAME=VALUE is set for PROGRAM.\n";
// As env(1): its own failure, a program that cannot be run, one not found.
const int kFailed = 125, kCannotRun = 126, kNotFound = 127;

struct Command {
    std::string at = daylog::kPiLogDir;
    std::vector<std::string> settings;
    std::string folder;
    char** program = nullptr;
};

std::optional<Command> parse(int argc, char** argv)
{
    const option options[] = {{"at", required_argument, nullptr, 'a'},
                              {"setenv", required_argument, nullptr, 'e'},
                              {nullptr, 0, nullptr, 0}};
    Command command;
    for (int opt; (opt = getopt_long(argc, argv, "+", options, nullptr)) != -1;) {
        if (opt == 'a')
            command.at = optarg;
        else if (opt == 'e' && strchr(optarg, '=') && *optarg != '=')
            command.settings.push_back(optarg);
        else
            return std::nullopt;
    }
    // A folder below /, named without a trailing slash.
    std::filesystem::path at = std::filesystem::path(command.at).lexically_normal();
    if (!at.has_filename())
        at = at.parent_path();
    if (argc - optind < 2 || !at.is_absolute() || !at.has_relative_path())
        return std::nullopt;
    command.at = at.string();
    command.folder = argv[optind];
    command.program = argv + optind + 1;
    return command;
}

int run(const Command& command)
{
    for (const std::string& setting : command.settings) {
        const size_t eq = setting.find('=');
        setenv(setting.substr(0, eq).c_str(), setting.c_str() + eq + 1, 1);
    }
    execvp(command.program[0], command.program);
    const int err = errno;
    std::cerr << "weather-namespace: cannot run " << command.program[0] << ": " << strerror(err) << '\n';
    return err == ENOENT ? kNotFound : kCannotRun;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Command> command = parse(argc, argv);
    if (!command) {
        std::cerr << kUsage;
        return kFailed;
    }
    emu::PrivateMounts mounts;
    if (!mounts.enter() || !mounts.show(command->folder, command->at)) {
        std::cerr << "weather-namespace: " << mounts.error() << '\n';
        return kFailed;
    }
    return run(*command);
}
