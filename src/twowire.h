// Access to Linux I2C bus 1 through its i2c-dev character device.
#ifndef SORAMI_TWOWIRE_H
#define SORAMI_TWOWIRE_H

#include <cstdint>
#include <linux/i2c.h>

// Result of a register read: enable is false and val -1 after a failure.
struct i2cVal {
    bool enable;
    int val;
};

class CI2C {
    int SetSmbus(char rw, int command, int size, i2c_smbus_data* data);
    int SelectAddress(int devAddr);
    int ReadSmbus(int devAddr, int index, int size, i2c_smbus_data* data, const char* selectErr);
    int WriteSmbus(int devAddr, int index, int size, i2c_smbus_data* data);

public:
    CI2C();
    ~CI2C();
    CI2C(const CI2C&) = delete;
    CI2C& operator=(const CI2C&) = delete;

    // Opens the bus device unless it is open; 0 when it is open.
    int Open();

    i2cVal Get8bits(int devAddr, int index);
    i2cVal Get16bits(int devAddr, int index);
    int GetBlock(int devAddr, int index, uint8_t* pData, int size);
    int Set8bits(int devAddr, int index, int value);
    int Set16bits(int devAddr, int index, int value);
    int SetBaudrate(int freq);
    int GetBaudrate();
    int GetFd();
    int wakeUp(int devAddr, int cnt);
    int Write(int devAddr, char* pData, int size);
    int Read(int devAddr, uint8_t* pData, int size);

private:
    int m_nFd;
    unsigned char m_bEnable;
};

#endif
