#include "version_option.h"

#include <cstdio>
#include <cstring>

namespace cli {

void print_version(const char* program)
{
    printf("%s %s\n", program, SORAMI_VERSION);
}

bool answered_version(const char* program, int argc, char** argv)
{
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (strcmp(argv[i], "--version") == 0) {
            print_version(program);
            return true;
        }
    }
    return false;
}

} // namespace cli
