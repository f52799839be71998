#include "printable.h"

#include <algorithm>

#include "utf8_text.h"

namespace cli {

std::string printable(std::string_view text)
{
    std::string out;
    while (!text.empty()) {
        const Utf8Character c = first_character(text);
        out += c.length == 0 || is_control(c.code) ? std::string_view("?") : text.substr(0, c.length);
        text.remove_prefix(std::max<size_t>(c.length, 1));
    }
    return out;
}

} // namespace cli
