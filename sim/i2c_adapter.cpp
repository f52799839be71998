#include "i2c_adapter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace emu {

namespace {

constexpr unsigned long kMaxAddress = 0x7F;

}

I2cAdapter::I2cAdapter(const Calibration& calibration, Raw raw) : m_sensor(calibration, raw) {}

SimBme280& I2cAdapter::sensor()
{
    return m_sensor;
}

// A failed selection keeps the address selected before, as i2c-dev does.
int I2cAdapter::select(Client client, unsigned long addr)
{
    std::lock_guard lock(m_mutex);
    int err = EINVAL;
    if (addr <= kMaxAddress) {
        auto refused = m_refused.find(addr);
        err = refused == m_refused.end() ? 0 : refused->second;
    }
    if (err == 0)
        m_selected[client] = addr;
    record({Op::Select, static_cast<int>(addr), -1, {}, err});
    return err;
}

int I2cAdapter::smbus(Client client, uint8_t readWrite, uint8_t command, uint32_t size,
                      i2c_smbus_data& data)
{
    if (readWrite != I2C_SMBUS_READ && readWrite != I2C_SMBUS_WRITE)
        return EINVAL;
    const bool reading = readWrite == I2C_SMBUS_READ;
    switch (size) {
    case I2C_SMBUS_BYTE_DATA:
        return reading ? readByte(client, command, data)
                       : smbusWrite(client, Op::ByteWrite, command, {data.byte});
    case I2C_SMBUS_WORD_DATA:
        return reading ? readWord(client, command, data)
                       : smbusWrite(client, Op::WordWrite, command,
                                    {uint8_t(data.word & 0xFF), uint8_t(data.word >> 8)});
    case I2C_SMBUS_I2C_BLOCK_DATA:
        return reading ? readBlock(client, command, data) : EOPNOTSUPP;
    default:
        return EOPNOTSUPP;
    }
}

int I2cAdapter::readByte(Client client, uint8_t command, i2c_smbus_data& data)
{
    std::vector<uint8_t> in;
    const int err = smbusRead(client, Op::ByteRead, command, 1, in);
    if (err == 0)
        data.byte = in[0];
    return err;
}

// The device sends the low byte first.
int I2cAdapter::readWord(Client client, uint8_t command, i2c_smbus_data& data)
{
    std::vector<uint8_t> in;
    const int err = smbusRead(client, Op::WordRead, command, 2, in);
    if (err == 0)
        data.word = in[0] | in[1] << 8;
    return err;
}

// block[0] holds the length asked for; the bytes follow it.
int I2cAdapter::readBlock(Client client, uint8_t command, i2c_smbus_data& data)
{
    std::vector<uint8_t> in;
    const int err = smbusRead(client, Op::BlockRead, command, data.block[0], in);
    if (err == 0)
        memcpy(&data.block[1], in.data(), in.size());
    return err;
}

// The command byte goes out first, then the device answers after a repeated start.
int I2cAdapter::smbusRead(Client client, Op op, uint8_t command, size_t count,
                          std::vector<uint8_t>& in)
{
    if (count < 1 || count > I2C_SMBUS_BLOCK_MAX) {
        std::lock_guard lock(m_mutex);
        record({op, m_selected[client], command, {}, EINVAL});
        return EINVAL;
    }
    return transfer(client, op, command, {command}, count, in);
}

int I2cAdapter::smbusWrite(Client client, Op op, uint8_t command, std::vector<uint8_t> out)
{
    std::vector<uint8_t> none;
    out.insert(out.begin(), command);
    return transfer(client, op, command, out, 0, none);
}

int I2cAdapter::write(Client client, const uint8_t* bytes, size_t count)
{
    std::vector<uint8_t> none;
    return transfer(client, Op::RawWrite, -1, std::vector<uint8_t>(bytes, bytes + count), 0, none);
}

int I2cAdapter::read(Client client, uint8_t* bytes, size_t count)
{
    std::vector<uint8_t> in;
    int err = transfer(client, Op::RawRead, -1, {}, count, in);
    std::copy(in.begin(), in.end(), bytes);
    return err;
}

void I2cAdapter::forget(Client client)
{
    std::lock_guard lock(m_mutex);
    m_selected.erase(client);
}

// out: the bytes written (an SMBus command byte first); then inCount bytes read.
// The log shows the data bytes, without the command byte that reg already shows.
int I2cAdapter::transfer(Client client, Op op, int reg, const std::vector<uint8_t>& out,
                         size_t inCount, std::vector<uint8_t>& in)
{
    std::lock_guard lock(m_mutex);
    const int addr = m_selected[client];
    const int err = fault(addr);
    std::vector<uint8_t> moved;
    if (err == 0) {
        if (!out.empty())
            m_sensor.write(out);
        if (inCount > 0)
            in = m_sensor.read(inCount);
        const bool smbus = reg >= 0;
        moved = inCount > 0 ? in : std::vector<uint8_t>(out.begin() + smbus, out.end());
    }
    record({op, addr, reg, moved, err});
    return err;
}

// Called with m_mutex held.
int I2cAdapter::fault(int addr)
{
    if (m_passBeforeFailing > 0)
        --m_passBeforeFailing;
    else if (m_failing > 0) {
        --m_failing;
        return m_failErr;
    }
    if (addr != kBme280Address || m_absent.count(addr))
        return ENXIO;
    if (m_randomFailure(m_random)) {
        ++m_randomFailures;
        return m_randomErr;
    }
    return 0;
}

// Called with m_mutex held.
void I2cAdapter::record(Transfer transfer)
{
    m_log.push_back(std::move(transfer));
    m_times.push_back(Clock::now());
}

std::vector<Transfer> I2cAdapter::log() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<I2cAdapter::Clock::time_point> I2cAdapter::logTimes() const
{
    std::lock_guard lock(m_mutex);
    return m_times;
}

void I2cAdapter::clearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
    m_times.clear();
}

// Copied rather than moved out, so that the log keeps its capacity and
// growing it never holds up a transfer.
I2cAdapter::TimedLog I2cAdapter::takeLog()
{
    std::lock_guard lock(m_mutex);
    TimedLog taken{m_log, m_times};
    m_log.clear();
    m_times.clear();
    return taken;
}

void I2cAdapter::setAbsent(int addr, bool absent)
{
    std::lock_guard lock(m_mutex);
    if (absent)
        m_absent.insert(addr);
    else
        m_absent.erase(addr);
}

void I2cAdapter::setRefused(int addr, int err)
{
    std::lock_guard lock(m_mutex);
    if (err)
        m_refused[addr] = err;
    else
        m_refused.erase(addr);
}

void I2cAdapter::failNth(int n, int err)
{
    std::lock_guard lock(m_mutex);
    m_passBeforeFailing = n > 0 ? n - 1 : 0;
    m_failing = n > 0 ? 1 : 0;
    m_failErr = err;
}

void I2cAdapter::failNext(int count, int err)
{
    std::lock_guard lock(m_mutex);
    m_passBeforeFailing = 0;
    m_failing = count > 0 ? count : 0;
    m_failErr = err;
}

void I2cAdapter::failRandomly(double rate, unsigned seed, int err)
{
    std::lock_guard lock(m_mutex);
    m_random.seed(seed);
    m_randomFailure = std::bernoulli_distribution(rate);
    m_randomErr = err;
}

long I2cAdapter::randomFailures() const
{
    std::lock_guard lock(m_mutex);
    return m_randomFailures;
}

}
