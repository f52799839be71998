#include "picture_check.h"

#include <cstdint>

namespace plot {

namespace {

const std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
// Length, type and CRC around each chunk's data.
const size_t kChunkFrame = 12;

uint32_t big_endian32(std::string_view bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | uint8_t(bytes[i]);
    return value;
}

} // namespace

bool is_whole_png(std::string_view bytes)
{
    if (!bytes.starts_with(kPngSignature))
        return false;
    bytes.remove_prefix(kPngSignature.size());
    while (bytes.size() >= kChunkFrame) {
        const uint32_t length = big_endian32(bytes);
        if (length > bytes.size() - kChunkFrame)
            return false;
        const bool end = bytes.substr(4, 4) == "IEND";
        bytes.remove_prefix(kChunkFrame + length);
        if (end)
            return bytes.empty();
    }
    return false;
}

bool is_whole_svg(std::string_view text)
{
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.find("<svg") != text.npos && last != text.npos &&
           text.substr(0, last + 1).ends_with("</svg>");
}

} // namespace plot
