#include "printable.h"

#include <algorithm>

namespace cli {

namespace {

// The length of the UTF-8 sequence at the start of text; 0 when it is none.
size_t utf8_length(std::string_view text, char32_t& code)
{
    const unsigned char lead = text[0];
    const size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3
                                                          : lead < 0xF5 ? 4 : 0;
    if (length == 0 || text.size() < length)
        return 0;
    code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (text[i] & 0x3F);
    }
    // Overlong forms and UTF-16 surrogates are no characters either.
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

bool is_control(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

} // namespace

std::string printable(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        char32_t code = 0;
        const size_t length = utf8_length(text, code);
        out += length == 0 || is_control(code) ? std::string_view("?") : text.substr(0, length);
        text.remove_prefix(std::max<size_t>(length, 1));
    }
    return out;
}

} // namespace cli
