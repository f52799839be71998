#include "transfer.h"

#include <cstring>
#include <iomanip>

namespace emu {

std::ostream& operator<<(std::ostream& out, Op op)
{
    static const char* const names[] = {"Select",      "ByteRead",   "ByteWrite",   "WordRead",
                                        "WordWrite",   "BlockRead",  "RawRead",     "RawWrite",
                                        "Quick",       "ReceiveByte", "SendByte",   "ProcCall",
                                        "BlockWrite",  "SmbusBlockWrite", "MessageRead",
                                        "MessageWrite"};
    return out << names[static_cast<int>(op)];
}

// e.g. "WordRead 0x76 reg 0x88 [70 6b]" or "Select 0x80 [] errno 22 (Invalid argument)"
std::ostream& operator<<(std::ostream& out, const Transfer& t)
{
    std::ios_base::fmtflags flags = out.flags();
    char fill = out.fill('0');
    out << t.op << std::hex << " 0x" << t.addr;
    if (t.reg >= 0)
        out << " reg 0x" << t.reg;
    out << " [";
    for (size_t i = 0; i < t.bytes.size(); ++i)
        out << (i ? " " : "") << std::setw(2) << int(t.bytes[i]);
    out << "]";
    out.flags(flags);
    out.fill(fill);
    if (t.error)
        out << " errno " << t.error << " (" << strerror(t.error) << ")";
    return out;
}

}
