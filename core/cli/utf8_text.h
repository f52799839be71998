// Reading UTF-8 one character at a time, for the message cleaner and for
// the programs that refuse a name a peer cannot take.
#ifndef SORAMI_CLI_UTF8_TEXT_H
#define SORAMI_CLI_UTF8_TEXT_H

#include <cstddef>
#include <string_view>

namespace cli {

struct Utf8Character {
    char32_t code;
    size_t length;  // in bytes; 0 where the text starts with broken UTF-8
};

// The character at the start of a text that is not empty. Overlong forms,
// UTF-16 surrogates and codes beyond U+10FFFF are broken UTF-8 too.
Utf8Character first_character(std::string_view text);

// A control character of either range: U+009B starts an escape sequence as
// ESC [ does.
bool is_control(char32_t code);

} // namespace cli

#endif
