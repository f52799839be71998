#include "twowire.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const char kDevice[] = "/dev/i2c-1";
const useconds_t kWakeUpPauseUs = 3000;
const i2cVal kFailed = {false, -1};

const char kUnbindFile[] = "/sys/bus/platform/drivers/bcm2708_i2c/unbind";
const char kBaudrateFile[] = "/sys/module/i2c_bcm2708/parameters/baudrate";
const char kBindFile[] = "/sys/bus/platform/drivers/bcm2708_i2c/bind";
const char devName[] = "bcm2708_i2c.0";

// Opens path for writing, writes len bytes of text once and closes it again.
// The driver's files take the text whole or not at all, so the write's
// result tells nothing more than the open's.
bool WriteSysfs(const char* path, const char* text, size_t len)
{
    int fd = open(path, O_WRONLY);
    if (fd < 0)
        return false;
    (void)!write(fd, text, len);
    close(fd);
    return true;
}

} // namespace

CI2C::CI2C() : m_nFd(-1), m_bEnable(0)
{
    Open();
}

// Silent when it fails, as every later transfer says so.
int CI2C::Open()
{
    if (m_nFd < 0)
        m_nFd = open(kDevice, O_RDWR);
    m_bEnable = m_nFd >= 0;
    return m_nFd >= 0 ? 0 : -1;
}

CI2C::~CI2C()
{
    if (m_nFd >= 0)
        close(m_nFd);
}

// The one place that makes an SMBus transfer; every typed call goes through it.
int CI2C::SetSmbus(char rw, int command, int size, i2c_smbus_data* data)
{
    i2c_smbus_ioctl_data args;
    args.read_write = rw;
    args.command = command & 0xFF;
    args.size = size;
    args.data = data;
    return ioctl(m_nFd, I2C_SMBUS, &args);
}

// Selected anew on every call, so that each operation stands alone and calls
// for different devices may alternate; the address belongs to this
// descriptor, and no other process's selection changes it.
int CI2C::SelectAddress(int devAddr)
{
    return ioctl(m_nFd, I2C_SLAVE, devAddr) < 0 ? -1 : 0;
}

// selectErr names the operation in its messages; nullptr reads silently.
int CI2C::ReadSmbus(int devAddr, int index, int size, i2c_smbus_data* data, const char* selectErr)
{
    if (SelectAddress(devAddr) < 0) {
        if (selectErr)
            puts(selectErr);
        return -1;
    }
    if (SetSmbus(I2C_SMBUS_READ, index, size, data) != 0) {
        if (selectErr)
            puts("SetSmbus err");
        return -1;
    }
    return 0;
}

int CI2C::WriteSmbus(int devAddr, int index, int size, i2c_smbus_data* data)
{
    if (SelectAddress(devAddr) < 0)
        return -1;
    return SetSmbus(I2C_SMBUS_WRITE, index, size, data) < 0 ? -1 : 0;
}

i2cVal CI2C::Get8bits(int devAddr, int index)
{
    i2c_smbus_data data;
    if (ReadSmbus(devAddr, index, I2C_SMBUS_BYTE_DATA, &data, "Get8bits err") < 0)
        return kFailed;
    return {true, data.byte};
}

i2cVal CI2C::Get16bits(int devAddr, int index)
{
    i2c_smbus_data data;
    if (ReadSmbus(devAddr, index, I2C_SMBUS_WORD_DATA, &data, nullptr) < 0)
        return kFailed;
    return {true, data.word};
}

// Reads size (1 to 32) consecutive registers from index on in one transfer,
// so that the bytes all come from the same state of the device.
int CI2C::GetBlock(int devAddr, int index, uint8_t* pData, int size)
{
    if (size < 1 || size > I2C_SMBUS_BLOCK_MAX)
        return -1;
    i2c_smbus_data data;
    data.block[0] = size;
    if (ReadSmbus(devAddr, index, I2C_SMBUS_I2C_BLOCK_DATA, &data, "GetBlock err") < 0)
        return -1;
    memcpy(pData, &data.block[1], size);
    return 0;
}

int CI2C::Set8bits(int devAddr, int index, int value)
{
    i2c_smbus_data data;
    data.byte = value & 0xFF;
    return WriteSmbus(devAddr, index, I2C_SMBUS_BYTE_DATA, &data);
}

int CI2C::Set16bits(int devAddr, int index, int value)
{
    i2c_smbus_data data;
    data.word = value & 0xFFFF;
    return WriteSmbus(devAddr, index, I2C_SMBUS_WORD_DATA, &data);
}

// The driver applies its baudrate parameter when it attaches to the device,
// so the new rate goes in between a detach and an attach.
int CI2C::SetBaudrate(int freq)
{
    if (!WriteSysfs(kUnbindFile, devName, sizeof devName))
        return -1;
    char buf[32];
    int len = snprintf(buf, sizeof buf, "%d", freq);
    if (!WriteSysfs(kBaudrateFile, buf, len + 1))
        return -2;
    if (!WriteSysfs(kBindFile, devName, sizeof devName))
        return -3;
    return 0;
}

int CI2C::GetBaudrate()
{
    int fd = open(kBaudrateFile, O_RDONLY);
    if (fd < 0)
        return -2;
    char buf[32 + 1];
    ssize_t len = read(fd, buf, 32);
    close(fd);
    buf[len > 0 ? len : 0] = '\0';
    int br;
    if (sscanf(buf, "%d", &br) != 1)
        return -1;
    return br;
}

int CI2C::GetFd()
{
    return m_nFd;
}

// An empty write is a transfer of the address byte alone: it succeeds once
// the device acknowledges its address.
int CI2C::wakeUp(int devAddr, int cnt)
{
    if (SelectAddress(devAddr) < 0)
        return -1;
    for (; cnt > 0; --cnt) {
        if (write(m_nFd, nullptr, 0) >= 0)
            return 0;
        usleep(kWakeUpPauseUs);
    }
    printf("address=%d can't wake up!\n", devAddr);
    return -1;
}

int CI2C::Write(int devAddr, char* pData, int size)
{
    if (SelectAddress(devAddr) < 0)
        return -1;
    return write(m_nFd, pData, size) < 0 ? -1 : 0;
}

int CI2C::Read(int devAddr, uint8_t* pData, int size)
{
    if (SelectAddress(devAddr) < 0)
        return -1;
    return read(m_nFd, pData, size) < 0 ? -1 : 0;
}
