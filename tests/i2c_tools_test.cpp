// Debian's i2c-tools against the simulated sensor, each run as a user runs
// it: simulated-station --run COMMAND, its output read back.
#include "child_process.h"
#include "named_cases.h"
#include "scratch_folder.h"
#include "sim_bme280.h"
#include "text_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using emu::PrintTo;

struct Outcome {
    int status;
    std::string output;   // standard output and error
};

Outcome simulatedStation(const std::vector<std::string>& args, const fs::path& program = SIMULATED_STATION)
{
    ScratchFolder scratch("sorami-i2c-tools");
    const fs::path output = scratch.path() / "output";
    std::vector<std::string> argv{"sh", "-c", "exec \"$@\" >\"$0\" 2>&1", output.string(), program};
    argv.insert(argv.end(), args.begin(), args.end());
    // Debian puts i2c-tools in /usr/sbin, which a user's PATH lacks.
    const char* path = getenv("PATH");
    ChildProcess child(argv, {{"PATH", std::string("/usr/sbin:/sbin:") + (path ? path : "/usr/bin:/bin")}});
    const std::optional<int> status = child.wait(60s);
    return {status.value_or(-1), read_whole_file(output)};
}

Outcome runOnBus(std::vector<std::string> command)
{
    command.insert(command.begin(), "--run");
    return simulatedStation(command);
}

// Several commands in one run, on one bus: later ones see what earlier ones wrote.
Outcome scriptOnBus(const std::string& script)
{
    return runOnBus({"sh", "-ec", script});
}

// The bytes of "0x.." words, in order.
std::vector<int> hexWords(const std::string& text)
{
    std::istringstream words(text);
    std::vector<int> values;
    for (std::string word; words >> word;)
        values.push_back(std::stoi(word, nullptr, 16));
    return values;
}

std::vector<int> sensorRegisters(int first, int count)
{
    const emu::SimBme280 sensor;
    std::vector<int> values;
    for (int reg = first; reg < first + count; ++reg)
        values.push_back(sensor.reg(reg));
    return values;
}

// i2cdump's table: "80: 00 00 ..." rows of 16 registers.
std::vector<int> dumped(const std::string& dump, int first, int count)
{
    std::vector<int> all(256, -1);
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        unsigned row;
        if (line.size() < 52 || line[2] != ':' || sscanf(line.c_str(), "%x:", &row) != 1)
            continue;
        for (int column = 0; column < 16; ++column)
            all[row + column] = std::stoi(line.substr(4 + 3 * column, 2), nullptr, 16);
    }
    return std::vector<int>(all.begin() + first, all.begin() + first + count);
}

// The cells of i2cdetect's table that show an address (or UU) instead of "--".
std::set<int> detected(const std::string& table)
{
    std::set<int> found;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        unsigned row;
        if (line.size() < 4 || line[2] != ':' || sscanf(line.c_str(), "%x:", &row) != 1)
            continue;
        for (int column = 0; column < 16 && 4 + 3 * column + 2 <= int(line.size()); ++column) {
            const std::string cell = line.substr(4 + 3 * column, 2);
            if (cell != "--" && cell != "  ")
                found.insert(row + column);
        }
    }
    return found;
}

struct Scan {
    const char* name;
    std::vector<std::string> options;
};

// Quick writes (the default, and -q), receive bytes (-r), all addresses (-a).
const Scan kScans[] = {{"Default", {}}, {"QuickWrite", {"-q"}}, {"ReceiveByte", {"-r"}}, {"AllAddresses", {"-a"}}};

class Detect : public testing::TestWithParam<Scan> {};

TEST_P(Detect, FindsTheSensorAndNothingElse)
{
    std::vector<std::string> command{"i2cdetect", "-y"};
    command.insert(command.end(), GetParam().options.begin(), GetParam().options.end());
    command.push_back("1");
    const Outcome run = runOnBus(command);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(detected(run.output), std::set<int>{0x76}) << run.output;
    EXPECT_NE(run.output.find("70: -- -- -- -- -- -- 76 --"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Table, Detect, testing::ValuesIn(kScans), emu::byName);

TEST(I2cTools, GetReadsTheChipId)
{
    const Outcome run = runOnBus({"i2cget", "-y", "1", "0x76", "0xd0"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "0x60\n");
}

// It starts itself again under the bus's preload library: a path of its own
// with a space and an '=' (a checkout in "~/my stations=1") must not change
// what runs.
TEST(I2cTools, RunFromAPathWithASpaceAndAnEqualsSign)
{
    ScratchFolder scratch("sorami-i2c-path");
    const fs::path program = scratch.path() / "my stations=1" / "simulated-station";
    fs::create_directories(program.parent_path());
    fs::copy_file(SIMULATED_STATION, program);
    const Outcome run = simulatedStation({"--run", "i2cget", "-y", "1", "0x76", "0xd0"}, program);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "0x60\n");
}

TEST(I2cTools, GetFromAnAddressWithoutADeviceFails)
{
    const Outcome run = runOnBus({"i2cget", "-y", "1", "0x77", "0xd0"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("Read failed"), std::string::npos) << run.output;
}

// Temperature and pressure words at 0x88-0x9F and dig_H1 at 0xA1 (26
// registers), the humidity words at 0xE1-0xE7.
TEST(I2cTools, DumpAndTransferShowTheSensorsCalibration)
{
    for (const char* mode : {"b", "i"}) {
        const Outcome dump = runOnBus({"i2cdump", "-y", "1", "0x76", mode});
        ASSERT_EQ(dump.status, 0) << dump.output;
        EXPECT_EQ(dumped(dump.output, 0x88, 26), sensorRegisters(0x88, 26)) << mode << '\n' << dump.output;
        EXPECT_EQ(dumped(dump.output, 0xE1, 7), sensorRegisters(0xE1, 7)) << mode;
        EXPECT_EQ(dumped(dump.output, 0xD0, 1), std::vector<int>{0x60}) << mode;
    }
    const Outcome transfer = runOnBus({"i2ctransfer", "-y", "1", "w1@0x76", "0x88", "r26", "w1@0x76", "0xe1", "r7"});
    ASSERT_EQ(transfer.status, 0) << transfer.output;
    std::vector<int> expected = sensorRegisters(0x88, 26);
    for (int value : sensorRegisters(0xE1, 7))
        expected.push_back(value);
    EXPECT_EQ(hexWords(transfer.output), expected) << transfer.output;
}

// Normal mode makes the data registers show a measurement; the reset brings
// back sleep mode and the "no measurement" values.
TEST(I2cTools, SoftResetWrittenWithSetIsSeenByTheNextRead)
{
    const Outcome run = scriptOnBus("i2cset -y 1 0x76 0xf2 0x01\n"
                                "i2cset -y 1 0x76 0xf4 0x27\n"
                                "i2cget -y 1 0x76 0xf4\n"
                                "i2ctransfer -y 1 w1@0x76 0xfa r3\n"
                                "i2cset -y 1 0x76 0xe0 0xb6\n"
                                "i2cget -y 1 0x76 0xf4\n"
                                "i2ctransfer -y 1 w1@0x76 0xfa r3\n");
    ASSERT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    std::vector<std::string> said;
    for (std::string line; std::getline(lines, line);)
        said.push_back(line);
    ASSERT_EQ(said.size(), 4u) << run.output;
    EXPECT_EQ(said[0], "0x27");
    EXPECT_NE(said[1], "0x80 0x00 0x00");
    EXPECT_EQ(said[2], "0x00");
    EXPECT_EQ(said[3], "0x80 0x00 0x00");
}

TEST(I2cTools, WritesToReadOnlyRegistersChangeNothing)
{
    const Outcome run = scriptOnBus("i2cset -y 1 0x76 0xd0 0x11\n"
                                "i2cset -y 1 0x76 0x88 0x11\n"
                                "i2ctransfer -y 1 w1@0x76 0xd0 r1 w1@0x76 0x88 r1\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(hexWords(run.output), (std::vector<int>{0x60, sensorRegisters(0x88, 1)[0]})) << run.output;
}

struct Exit {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* said;   // in the output
};

const Exit kExits[] = {
    {"CommandsOwnStatus", {"--run", "sh", "-c", "echo ran; exit 3"}, 3, "ran"},
    {"CommandNotFound", {"--run", "sorami-no-such-command"}, 127, "cannot run sorami-no-such-command"},
    {"NoCommand", {"--run"}, 2, "Usage:"},
};

class RunExit : public testing::TestWithParam<Exit> {};

// Without a display too: the command needs none.
TEST_P(RunExit, IsTheCommandsOwnOrSaysWhy)
{
    const Exit& e = GetParam();
    const Outcome run = simulatedStation(e.args);
    EXPECT_EQ(run.status, e.status);
    EXPECT_NE(run.output.find(e.said), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Table, RunExit, testing::ValuesIn(kExits), emu::byName);

}
