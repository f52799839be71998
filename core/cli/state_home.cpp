#include "state_home.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace cli {

namespace {

bool absolute(const char* path)
{
    return path && path[0] == '/';
}

} // namespace

std::string state_home()
{
    const char* xdg = getenv("XDG_STATE_HOME");
    if (absolute(xdg))
        return xdg;
    const char* home = getenv("HOME");
    if (!absolute(home)) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    return absolute(home) ? std::string(home) + "/.local/state" : "";
}

} // namespace cli
