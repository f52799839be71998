// The --version option that every program of the station answers, and the
// help of the two windows, whose other arguments go to their toolkit.
#ifndef SORAMI_CLI_VERSION_OPTION_H
#define SORAMI_CLI_VERSION_OPTION_H

#include "command_line.h"

namespace cli {

// Prints "<program> <version>" on stdout.
void print_version(const char* program);

// What a window answers before its toolkit starts: -h and --help, --version.
inline constexpr Option kWindowOptions[] = {{'h', "help", nullptr}, {0, "version", nullptr}};

// For a program whose other arguments go to its toolkit: true, after printing
// the usage or the version, when one of kWindowOptions comes before any "--",
// so that neither needs a display.
bool answered_help_or_version(const char* program, const char* usage, int argc, char** argv);

} // namespace cli

#endif
