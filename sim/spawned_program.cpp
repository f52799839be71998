#include "spawned_program.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace emu {

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

} // namespace

SpawnedProgram::~SpawnedProgram()
{
    if (m_nPid > 0) {
        kill(m_nPid, SIGTERM);
        wait();
    }
}

int SpawnedProgram::start(std::vector<std::string> argv, std::vector<std::string> environment)
{
    const std::vector<char*> argvPointers = pointers(argv), envPointers = pointers(environment);
    const int err = posix_spawnp(&m_nPid, argvPointers[0], nullptr, nullptr, argvPointers.data(),
                                 envPointers.data());
    if (err != 0)
        m_nPid = -1;
    return err;
}

int SpawnedProgram::wait()
{
    if (m_nPid <= 0)
        return -1;
    int status = 0;
    pid_t done;
    do
        done = waitpid(m_nPid, &status, 0);
    while (done < 0 && errno == EINTR);
    m_nPid = -1;
    if (done < 0)
        return -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

pid_t SpawnedProgram::pid() const
{
    return m_nPid;
}

std::vector<std::string> ownEnvironment()
{
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        variables.push_back(*variable);
    return variables;
}

}
