#include "wire_time.h"

namespace {

const int kBitsPerByte = 9;   // 8 data bits and the acknowledge

// An SMBus read sends the register, then reads after a repeated start.
bool repeatsStart(emu::Op op)
{
    return op == emu::Op::ByteRead || op == emu::Op::WordRead || op == emu::Op::BlockRead;
}

struct WireParts {
    int addressBytes;
    int registerBytes;
    int dataBytes;
    bool repeatedStart;
};

WireParts partsOf(const emu::Transfer& t)
{
    const bool repeated = repeatsStart(t.op);
    return {repeated ? 2 : 1, t.reg >= 0 ? 1 : 0, int(t.bytes.size()), repeated};
}

} // namespace

int wireBitTimes(const emu::Transfer& t)
{
    if (t.op == emu::Op::Select)
        return 0;
    const WireParts p = partsOf(t);
    return 2 + p.repeatedStart + kBitsPerByte * (p.addressBytes + p.registerBytes + p.dataBytes);
}

namespace {

std::string sumOf(const emu::Transfer& t)
{
    const WireParts p = partsOf(t);
    return std::string("S + 9") + (p.registerBytes ? " + 9" : "") + (p.repeatedStart ? " + Sr + 9" : "") + " + " +
           std::to_string(p.dataBytes) + "×9 + P = " + std::to_string(wireBitTimes(t));
}

} // namespace

// Runs of transfers with the same sum are written once, with their count.
std::string wireArithmetic(const std::vector<emu::Transfer>& transfers)
{
    std::vector<std::pair<std::string, int>> runs;
    int total = 0;
    for (const emu::Transfer& t : transfers) {
        if (t.op == emu::Op::Select)
            continue;
        total += wireBitTimes(t);
        if (runs.empty() || runs.back().first != sumOf(t))
            runs.push_back({sumOf(t), 0});
        ++runs.back().second;
    }
    std::string text;
    for (const auto& [sum, count] : runs)
        text += (text.empty() ? "" : ", ") + (count > 1 ? std::to_string(count) + " × " : "") + "(" + sum + ")";
    return text + "; together " + std::to_string(total);
}
