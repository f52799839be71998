// What the kernel's i2c-dev driver and the bus do with a client's requests:
// address selection per open descriptor, the SMBus and plain transfers, the
// devices on the bus, switchable faults and a log of everything.
#ifndef SORAMI_EMU_I2C_ADAPTER_H
#define SORAMI_EMU_I2C_ADAPTER_H

#include "sim_bme280.h"
#include "transfer.h"

#include <chrono>
#include <linux/i2c.h>
#include <map>
#include <mutex>
#include <random>
#include <set>

namespace emu {

// Thread-safe: requests come from umockdev's worker thread, faults and log
// queries from the test.
class I2cAdapter {
public:
    using Client = const void*;   // one open descriptor
    using Clock = std::chrono::steady_clock;

    I2cAdapter(const Calibration&, Raw);
    SimBme280& sensor();

    // The requests; each returns 0 or the errno the call fails with.
    int select(Client, unsigned long addr);
    int smbus(Client, uint8_t readWrite, uint8_t command, uint32_t size, i2c_smbus_data&);
    int write(Client, const uint8_t* bytes, size_t count);
    int read(Client, uint8_t* bytes, size_t count);
    void forget(Client);

    std::vector<Transfer> log() const;
    std::vector<Clock::time_point> logTimes() const;
    void clearLog();
    struct TimedLog {
        std::vector<Transfer> transfers;
        std::vector<Clock::time_point> times;
    };
    TimedLog takeLog();

    void setAbsent(int addr, bool absent);
    void setRefused(int addr, int err);
    void failNth(int n, int err);
    void failNext(int count, int err);
    void failRandomly(double rate, unsigned seed, int err);
    long randomFailures() const;

private:
    int readByte(Client, uint8_t command, i2c_smbus_data&);
    int readWord(Client, uint8_t command, i2c_smbus_data&);
    int readBlock(Client, uint8_t command, i2c_smbus_data&);
    int smbusRead(Client, Op, uint8_t command, size_t count, std::vector<uint8_t>& in);
    int smbusWrite(Client, Op, uint8_t command, std::vector<uint8_t> out);
    int transfer(Client, Op, int reg, const std::vector<uint8_t>& out, size_t inCount,
                 std::vector<uint8_t>& in);
    int fault(int addr);
    void record(Transfer);

    SimBme280 m_sensor;
    mutable std::mutex m_mutex;
    std::map<Client, int> m_selected;
    std::set<int> m_absent;
    std::map<int, int> m_refused;
    int m_passBeforeFailing = 0;   // transfers that go through before the failing ones
    int m_failing = 0;             // transfers that fail then, with m_failErr
    int m_failErr = 0;
    std::mt19937 m_random;
    std::bernoulli_distribution m_randomFailure{0.0};
    int m_randomErr = 0;
    long m_randomFailures = 0;
    std::vector<Transfer> m_log;
    std::vector<Clock::time_point> m_times;
};

}

#endif
