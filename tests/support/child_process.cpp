#include "child_process.h"

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

std::vector<std::string> changed_environment(const ChildProcess::Environment& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('='))))
            result.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value)
            result.push_back(name + "=" + *value);
    return result;
}

// The exec family wants NULL-terminated arrays of C strings.
std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

int decode_status(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Environment& changes,
                           const std::filesystem::path& output, std::optional<int> inherited)
{
    std::vector<std::string> args = argv;
    std::vector<std::string> env = changed_environment(changes);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // Nothing else of the caller's: a client that select(2)s cannot take a
    // socket numbered past FD_SETSIZE.
    if (inherited)
        posix_spawn_file_actions_adddup2(&actions, *inherited, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, inherited ? 4 : 3);
    if (args.empty() || posix_spawnp(&m_nPid, args[0].c_str(), &actions, nullptr,
                                     c_strings(args).data(), c_strings(env).data()) != 0)
        m_nPid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    if (!started() || m_nStatus)
        return;
    signal(SIGTERM);
    if (!wait(std::chrono::seconds(5))) {
        signal(SIGKILL);
        waitpid(m_nPid, nullptr, 0);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (started() && !m_nStatus) {
        int status = 0;
        const pid_t reaped = waitpid(m_nPid, &status, WNOHANG);
        if (reaped == m_nPid)
            m_nStatus = decode_status(status);
        else if (reaped < 0 || std::chrono::steady_clock::now() >= deadline)
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_nStatus;
}

void ChildProcess::signal(int signo)
{
    if (started() && !m_nStatus)
        kill(m_nPid, signo);
}
