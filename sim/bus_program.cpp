#include "bus_program.h"

#include <cstring>
#include <iostream>

namespace emu {

BusProgram::BusProgram() : m_feed(m_bus.sensor(), typicalCalibration()) {}

EmulatedBus& BusProgram::bus()
{
    return m_bus;
}

bool BusProgram::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    const int err = m_program.start(argv, environment);
    if (err == 0)
        return true;
    std::cerr << "simulated-station: cannot run " << (argv.empty() ? "" : argv[0]) << ": "
              << strerror(err) << '\n';
    return false;
}

int BusProgram::wait()
{
    return m_program.wait();
}

pid_t BusProgram::pid() const
{
    return m_program.pid();
}

}
