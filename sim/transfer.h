// One entry of the emulated bus's log: an address selection or a transfer.
#ifndef SORAMI_EMU_TRANSFER_H
#define SORAMI_EMU_TRANSFER_H

#include <cstdint>
#include <ostream>
#include <vector>

namespace emu {

// SMBus transfers by their kind (BlockRead and BlockWrite: I2C block
// transfers; SmbusBlockWrite: with the count byte); RawRead and RawWrite:
// read() and write() on the device; MessageRead and MessageWrite: one message
// each of an I2C_RDWR transfer, which are joined by repeated starts.
enum class Op {
    Select, ByteRead, ByteWrite, WordRead, WordWrite, BlockRead, RawRead, RawWrite,
    Quick, ReceiveByte, SendByte, ProcCall, BlockWrite, SmbusBlockWrite, MessageRead, MessageWrite
};

struct Transfer {
    Op op;
    int addr;                    // the selected address (for Select: the one asked for;
                                 // for messages: their own)
    int reg;                     // SMBus command byte; -1 for Select, Quick, ReceiveByte,
                                 // SendByte and the plain transfers
    std::vector<uint8_t> bytes;  // bytes moved on the wire (written, then read back), in
                                 // order, without the command byte and with a PEC byte;
                                 // none when the transfer failed
    int error;                   // 0, or the errno it failed with
    bool operator==(const Transfer&) const = default;
};

std::ostream& operator<<(std::ostream&, Op);
std::ostream& operator<<(std::ostream&, const Transfer&);   // readable gtest messages

}

#endif
