// simulated-station: runs the station program on this machine's display with
// a simulated BME280, its daily log going to a folder of the checkout; or,
// with --run, any command on the simulated bus.
#include "bus_program.h"
#include "emulated_bus.h"
#include "simulated_station.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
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
    "Usage: simulated-station [--log-dir DIR] [--sorami PROGRAM] [--sdo-high]\n"
    "       simulated-station --run COMMAND [ARGS...]\n"
    "Runs PROGRAM (default " SORAMI_PROGRAM ") on a simulated BME280 sensor;\n"
    "its log folder /home/pi/weather is DIR (default " SORAMI_WEATHER_DIR ").\n"
    "--sdo-high puts the sensor at 0x77, as a board with its SDO pin high.\n"
    "Ends with the program's exit status once its window is closed.\n"
    "--run runs COMMAND instead, as it is, on the same simulated bus 1\n"
    "(e.g. i2cdetect -y 1), and ends with its exit status.\n";

volatile sig_atomic_t g_nStation = 0;

std::optional<emu::StationOptions> parseOptions(int argc, char** argv)
{
    const option longOptions[] = {{"log-dir", required_argument, nullptr, 'l'},
                                  {"sorami", required_argument, nullptr, 's'},
                                  {"sdo-high", no_argument, nullptr, 'h'},
                                  {nullptr, 0, nullptr, 0}};
    emu::StationOptions options{SORAMI_PROGRAM, SORAMI_WEATHER_DIR};
    for (int opt; (opt = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
        if (opt == 'l')
            options.logDir = optarg;
        else if (opt == 's')
            options.program = optarg;
        else if (opt == 'h')
            options.sdoHigh = true;
        else
            return std::nullopt;
    }
    if (optind != argc)
        return std::nullopt;
    return options;
}

// Empty when a window can be opened.
std::string displayProblem()
{
    const char* name = getenv("DISPLAY");
    if (!name || !*name)
        return "no X display: DISPLAY is not set (run it in a desktop session)";
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return std::string("cannot open the X display \"") + name + "\"";
    XCloseDisplay(display);
    return "";
}

bool underBusPreload()
{
    const char* preload = getenv("LD_PRELOAD");
    return preload && strstr(preload, "libumockdev-preload");
}

// The bus's testbed works only in a process under umockdev's preload
// library: this program starts itself again with it. Not by
// umockdev-wrapper, whose env(1) would take a program path holding '=' for
// a setting; /proc/self/exe names this program whatever its path. Returns
// only on failure.
int restartUnderBusPreload(char** argv)
{
    const char* preload = getenv("LD_PRELOAD");
    std::string libraries = emu::EmulatedBus::kPreloadLibrary;
    if (preload && *preload)
        libraries += std::string(":") + preload;
    setenv("LD_PRELOAD", libraries.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::cerr << "simulated-station: cannot start itself again under umockdev's preload library: "
              << strerror(errno) << '\n';
    return 127;
}

void onStopSignal(int signo)
{
    if (g_nStation > 0)
        kill(g_nStation, signo);
}

// Ctrl-C, a hang-up or a plain kill end the station program, and then
// this one, which removes the testbed.
void passStopSignalsOn()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signo, &action, nullptr);
}

int waitPassingStopSignals(emu::BusProgram& program)
{
    g_nStation = program.pid();
    const int status = program.wait();
    g_nStation = 0;
    return status;
}

int runStation(const emu::StationOptions& options)
{
    std::error_code error;
    const std::filesystem::path logDir = std::filesystem::absolute(options.logDir, error);
    std::filesystem::create_directories(logDir, error);
    if (error) {
        std::cerr << "simulated-station: cannot make the log folder " << logDir << ": " << error.message() << '\n';
        return 1;
    }
    emu::BusProgram station;
    if (options.sdoHigh)
        station.bus().setSensorAddress(0x77);
    passStopSignalsOn();
    if (!station.start(emu::stationArgv(station.bus(), options.program, logDir), emu::stationEnvironment())) {
        std::cerr << "simulated-station: " << station.error() << '\n';
        return 1;
    }
    return waitPassingStopSignals(station);
}

// No display needed: the command is whatever the user asks for.
int runCommand(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << kUsage;
        return 2;
    }
    if (!underBusPreload())
        return restartUnderBusPreload(argv);
    try {
        emu::BusProgram command;
        passStopSignalsOn();
        if (!command.start(std::vector<std::string>(argv + 2, argv + argc), emu::ownEnvironment())) {
            std::cerr << "simulated-station: " << command.error() << '\n';
            return 127;
        }
        return waitPassingStopSignals(command);
    } catch (const std::exception& e) {
        std::cerr << "simulated-station: " << e.what() << '\n';
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && strcmp(argv[1], "--run") == 0)
        return runCommand(argc, argv);
    const std::optional<emu::StationOptions> options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    if (const std::string problem = displayProblem(); !problem.empty()) {
        std::cerr << "simulated-station: " << problem << '\n';
        return 1;
    }
    if (!underBusPreload())
        return restartUnderBusPreload(argv);
    try {
        return runStation(*options);
    } catch (const std::exception& e) {
        std::cerr << "simulated-station: " << e.what() << '\n';
        return 1;
    }
}
