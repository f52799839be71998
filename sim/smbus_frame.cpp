#include "smbus_frame.h"

#include <cerrno>
#include <cstring>

namespace emu {

namespace {

// SMBus PEC: CRC-8 with the polynomial x^8 + x^2 + x + 1, over the address
// byte (with its read bit) and the bytes of each message.
uint8_t crc8(uint8_t crc, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80 ? uint8_t(crc << 1 ^ 0x07) : uint8_t(crc << 1);
    }
    return crc;
}

uint8_t messagePec(uint8_t crc, const Message& m, size_t count)
{
    const uint8_t address = uint8_t(m.addr << 1 | m.read);
    return crc8(crc8(crc, &address, 1), m.bytes.data(), count);
}

} // namespace

SmbusFrame::SmbusFrame(const Target& target, uint8_t readWrite, uint8_t command, uint32_t size,
                       const i2c_smbus_data& data)
    : m_target(target), m_reading(readWrite == I2C_SMBUS_READ)
{
    build(command, size, data);
    m_pec = target.pec && m_refusal == 0 && size != I2C_SMBUS_QUICK && size != I2C_SMBUS_I2C_BLOCK_DATA;
    if (m_pec)
        addPec();
}

void SmbusFrame::build(uint8_t command, uint32_t size, const i2c_smbus_data& data)
{
    const Message write{m_target.addr, m_target.tenBit, false, {command}};
    auto thenRead = [&](size_t count) {
        m_messages = {write, {m_target.addr, m_target.tenBit, true, std::vector<uint8_t>(count)}};
    };
    auto writeWith = [&](std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(), command);
        m_messages = {{m_target.addr, m_target.tenBit, false, bytes}};
    };
    const std::vector<uint8_t> word{uint8_t(data.word & 0xFF), uint8_t(data.word >> 8)};
    m_reg = command;
    switch (size) {
    case I2C_SMBUS_QUICK:
        m_op = Op::Quick;
        m_reg = -1;
        m_messages = {{m_target.addr, m_target.tenBit, m_reading, {}}};
        break;
    case I2C_SMBUS_BYTE:
        m_op = m_reading ? Op::ReceiveByte : Op::SendByte;
        m_reg = -1;
        m_messages = {{m_target.addr, m_target.tenBit, m_reading, {command}}};
        break;
    case I2C_SMBUS_BYTE_DATA:
        m_op = m_reading ? Op::ByteRead : Op::ByteWrite;
        m_reading ? thenRead(1) : writeWith({data.byte});
        break;
    case I2C_SMBUS_WORD_DATA:
        m_op = m_reading ? Op::WordRead : Op::WordWrite;
        m_reading ? thenRead(2) : writeWith(word);
        break;
    case I2C_SMBUS_PROC_CALL:
        m_op = Op::ProcCall;
        m_reading = true;
        writeWith(word);
        m_messages.push_back({m_target.addr, m_target.tenBit, true, std::vector<uint8_t>(2)});
        break;
    default:
        buildBlock(command, size, data);
    }
}

// block[0] holds the count, the bytes follow it.
void SmbusFrame::buildBlock(uint8_t command, uint32_t size, const i2c_smbus_data& data)
{
    const uint8_t count = data.block[0];
    const bool i2cBlock = size == I2C_SMBUS_I2C_BLOCK_DATA;
    m_op = i2cBlock ? (m_reading ? Op::BlockRead : Op::BlockWrite) : Op::SmbusBlockWrite;
    if ((size == I2C_SMBUS_BLOCK_DATA && m_reading) || size == I2C_SMBUS_BLOCK_PROC_CALL)
        m_refusal = EOPNOTSUPP;
    else if (count > I2C_SMBUS_BLOCK_MAX || (i2cBlock && m_reading && count == 0))
        m_refusal = EINVAL;
    if (m_refusal)
        return;
    Message write{m_target.addr, m_target.tenBit, false, {command}};
    if (m_reading) {
        m_messages = {write, {m_target.addr, m_target.tenBit, true, std::vector<uint8_t>(count)}};
        return;
    }
    const uint8_t* from = data.block + (i2cBlock ? 1 : 0);
    write.bytes.insert(write.bytes.end(), from, data.block + 1 + count);
    m_messages = {write};
}

// The PEC covers every message of the transfer, the read one up to its PEC byte.
void SmbusFrame::addPec()
{
    Message& first = m_messages.front();
    if (first.read || m_messages.size() == 1) {
        if (!first.read)
            first.bytes.push_back(messagePec(0, first, first.bytes.size()));
    } else
        m_partialPec = messagePec(0, first, first.bytes.size());
    if (m_messages.back().read)
        m_messages.back().bytes.push_back(0);
}

int SmbusFrame::checkPec() const
{
    const Message& last = m_messages.back();
    if (!m_pec || !last.read)
        return 0;
    const size_t count = last.bytes.size() - 1;
    return messagePec(m_partialPec, last, count) == last.bytes[count] ? 0 : EBADMSG;
}

int SmbusFrame::refusal() const
{
    return m_refusal;
}

Op SmbusFrame::op() const
{
    return m_op;
}

int SmbusFrame::reg() const
{
    return m_reg;
}

std::vector<Message>& SmbusFrame::messages()
{
    return m_messages;
}

int SmbusFrame::finish(i2c_smbus_data& data) const
{
    if (const int err = checkPec())
        return err;
    if (!m_reading || m_op == Op::Quick)
        return 0;
    const std::vector<uint8_t>& in = m_messages.back().bytes;
    if (m_op == Op::WordRead || m_op == Op::ProcCall)
        data.word = uint16_t(in[0] | in[1] << 8);
    else if (m_op == Op::BlockRead)
        memcpy(&data.block[1], in.data(), data.block[0]);
    else
        data.byte = in[0];
    return 0;
}

std::vector<uint8_t> SmbusFrame::wireBytes() const
{
    std::vector<uint8_t> bytes;
    for (const Message& m : m_messages)
        bytes.insert(bytes.end(), m.bytes.begin(), m.bytes.end());
    if (m_reg >= 0 && !bytes.empty())
        bytes.erase(bytes.begin());
    return bytes;
}

}
