#include "bus_command.h"

#include <cstring>
#include <iostream>

namespace emu {

BusCommand::BusCommand(const std::vector<std::string>& argv)
    : m_argv(argv), m_feed(m_bus.sensor(), typicalCalibration())
{
}

bool BusCommand::start()
{
    const int err = m_program.start(m_argv, ownEnvironment());
    if (err == 0)
        return true;
    std::cerr << "simulated-station: cannot run " << m_argv[0] << ": " << strerror(err) << '\n';
    return false;
}

int BusCommand::wait()
{
    return m_program.wait();
}

pid_t BusCommand::pid() const
{
    return m_program.pid();
}

}
