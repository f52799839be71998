// The --version option that every program of the station answers, and what
// the two windows do before their toolkit starts: their help, whose other
// arguments go to the toolkit, and their fonts.
#ifndef SORAMI_CLI_VERSION_OPTION_H
#define SORAMI_CLI_VERSION_OPTION_H

#include "command_line.h"

namespace cli {

// What a window answers before its toolkit starts: -h and --help, --version.
inline constexpr Option kWindowOptions[] = {{'h', "help", nullptr}, {0, "version", nullptr}};

// For a program whose other arguments go to its toolkit: true, after printing
// the usage or the version, when one of kWindowOptions comes before any "--",
// so that neither needs a display.
bool answered_help_or_version(const char* program, const char* usage, int argc, char** argv);

// Cairo's simple text calls take one face without fallback. Fontconfig picks
// that face by its language list, taken from the locale unless FC_LANG says
// otherwise, so in a non-Japanese locale "Serif" and "Monospace" would
// resolve to faces without kana or kanji: Japanese comes first unless the
// user set a language (fontconfig takes an empty one for none).
void prefer_japanese_fonts();

} // namespace cli

#endif
