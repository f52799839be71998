// A program that a test starts and waits for.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Runs argv[0] (searched in PATH) with the test's environment plus some
// changes, its standard output and error going to a file when one is named.
// The program gets no descriptor of the caller's but the standard three and,
// when one is given, `inherited` as descriptor 3.
// A child still running when the object goes is ended (SIGTERM, then
// SIGKILL) and reaped, so a failed test leaves no process behind.
class ChildProcess {
public:
    // A value sets the variable, std::nullopt removes it.
    using Environment = std::map<std::string, std::optional<std::string>>;

    explicit ChildProcess(const std::vector<std::string>& argv, const Environment& changes = {},
                          const std::filesystem::path& output = {},
                          std::optional<int> inherited = std::nullopt);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program could not be started.
    bool started() const { return m_nPid > 0; }
    pid_t pid() const { return m_nPid; }

    // The exit code, or -N when signal N ended the child; nothing if it is
    // still running after `timeout` (or was never started).
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void signal(int signo);

private:
    pid_t m_nPid = -1;
    std::optional<int> m_nStatus;
};
