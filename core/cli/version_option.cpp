#include "version_option.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cli {

bool answered_help_or_version(const char* program, const char* usage, int argc, char** argv)
{
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (strcmp(argv[i], "--version") == 0) {
            print_version(program);
            return true;
        }
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(usage, stdout);
            return true;
        }
    }
    return false;
}

void prefer_japanese_fonts()
{
    const char* language = std::getenv("FC_LANG");
    if (!language || !*language)
        setenv("FC_LANG", "ja", 1);
}

} // namespace cli
