// Where a program keeps its state between runs, as the XDG base directories
// have it: sorami-report's site states and sorami-mqtt's positions.
#ifndef SORAMI_CLI_STATE_HOME_H
#define SORAMI_CLI_STATE_HOME_H

#include <string>

namespace cli {

// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state, the home
// being HOME or, when that is unset or relative, the password database's;
// empty when there is no absolute path for it.
std::string state_home();

// Why state_home() was empty.
inline constexpr char kNoStateHome[] =
    "no folder for the state: neither XDG_STATE_HOME nor the home folder is an absolute path";

} // namespace cli

#endif
