// One entry of the emulated bus's log: an address selection or a transfer.
#ifndef SORAMI_EMU_TRANSFER_H
#define SORAMI_EMU_TRANSFER_H

#include <cstdint>
#include <ostream>
#include <vector>

namespace emu {

enum class Op { Select, ByteRead, ByteWrite, WordRead, WordWrite, BlockRead, RawRead, RawWrite };

struct Transfer {
    Op op;
    int addr;                    // the selected 7-bit address (for Select: the one asked for)
    int reg;                     // SMBus command byte; -1 for Select, RawRead, RawWrite
    std::vector<uint8_t> bytes;  // bytes moved on the wire (written, or read back), in order;
                                 // none when the transfer failed
    int error;                   // 0, or the errno it failed with
    bool operator==(const Transfer&) const = default;
};

std::ostream& operator<<(std::ostream&, Op);
std::ostream& operator<<(std::ostream&, const Transfer&);   // readable gtest messages

}

#endif
