// A program that the simulated station starts and waits for.
#ifndef SORAMI_EMU_SPAWNED_PROGRAM_H
#define SORAMI_EMU_SPAWNED_PROGRAM_H

#include <string>
#include <sys/types.h>
#include <vector>

namespace emu {

class SpawnedProgram {
public:
    SpawnedProgram() = default;
    // A program still running is ended (SIGTERM) and reaped.
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    // Starts argv[0], searched in PATH, with the environment of NAME=VALUE
    // entries; 0, or the error that kept it from starting.
    int start(std::vector<std::string> argv, std::vector<std::string> environment);
    // Its exit status; 128 + N when signal N ended it; -1 when none runs.
    int wait();
    pid_t pid() const;

private:
    pid_t m_nPid = -1;
};

// This process's environment, as NAME=VALUE entries.
std::vector<std::string> ownEnvironment();

}

#endif
