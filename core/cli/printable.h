// A message made safe for a terminal, one line whatever it quotes.
#ifndef SORAMI_CLI_PRINTABLE_H
#define SORAMI_CLI_PRINTABLE_H

#include <string>
#include <string_view>

namespace cli {

// File names and configuration values may hold anything; every control
// character (utf8_text's is_control) and every byte of broken UTF-8, which
// a terminal might take for one, becomes '?'.
std::string printable(std::string_view text);

} // namespace cli

#endif
