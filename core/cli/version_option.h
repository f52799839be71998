// The --version option that every program of the station answers.
#ifndef SORAMI_CLI_VERSION_OPTION_H
#define SORAMI_CLI_VERSION_OPTION_H

namespace cli {

// Prints "<program> <version>" on stdout.
void print_version(const char* program);

// For a program whose other arguments go to its toolkit: true, after printing
// the version, when --version comes before any "--".
bool answered_version(const char* program, int argc, char** argv);

} // namespace cli

#endif
