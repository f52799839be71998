#include "printable.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "utf8_text.h"

namespace cli {

namespace {

struct CodeRange {
    char32_t first, last;
};

// Unicode's format characters (general category Cf) and the two separators
// (Zl, Zp), which show nothing of themselves.
constexpr CodeRange kInvisible[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool is_invisible(char32_t code)
{
    const CodeRange* range = std::upper_bound(std::begin(kInvisible), std::end(kInvisible), code,
                                              [](char32_t c, const CodeRange& r) { return c < r.first; });
    return range != std::begin(kInvisible) && code <= std::prev(range)->last;
}

} // namespace

std::string printable(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        const Utf8Character c = first_character(text);
        if (c.length == 0 || is_control(c.code)) {
            out += '?';
        } else if (is_invisible(c.code)) {
            char code[16];
            snprintf(code, sizeof code, "\\u{%04X}", unsigned(c.code));
            out += code;
        } else {
            out += text.substr(0, c.length);
        }
        text.remove_prefix(std::max<size_t>(c.length, 1));
    }
    return out;
}

} // namespace cli
