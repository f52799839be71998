// A message made safe for a terminal, one line whatever it quotes.
#ifndef SORAMI_CLI_PRINTABLE_H
#define SORAMI_CLI_PRINTABLE_H

#include <string>
#include <string_view>

namespace cli {

// File names, configuration values and the text of files may hold anything;
// every control character (utf8_text's is_control) and every byte of broken
// UTF-8, which a terminal might take for one, becomes '?'. A character that
// shows nothing or reorders what follows (a byte-order mark, the zero-width
// and bidirectional controls, every other format character, the line and
// paragraph separators) becomes its code, as \u{FEFF}, so that a message
// never hides what made the text wrong.
std::string printable(std::string_view text);

} // namespace cli

#endif
