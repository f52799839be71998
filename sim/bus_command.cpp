#include "bus_command.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace emu {

BusCommand::BusCommand(const std::vector<std::string>& argv)
    : m_argv(argv), m_feed(m_bus.sensor(), typicalCalibration())
{
}

bool BusCommand::start()
{
    std::vector<char*> argv;
    for (std::string& arg : m_argv)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int err = posix_spawnp(&m_nPid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (err == 0)
        return true;
    m_nPid = -1;
    std::cerr << "simulated-station: cannot run " << m_argv[0] << ": " << strerror(err) << '\n';
    return false;
}

int BusCommand::wait()
{
    int status = 0;
    while (waitpid(m_nPid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    m_nPid = -1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

pid_t BusCommand::pid() const
{
    return m_nPid;
}

}
