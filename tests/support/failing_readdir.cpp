// A preload library for the tests: readdir() on the folder that
// SORAMI_FAILING_FOLDER names (its real path) fails with EOVERFLOW, as a
// 32-bit readdir() does on a file system with 64-bit directory offsets.
// Everything else goes to the C library. Built without the sanitizers: it is
// preloaded into every program that a test starts, the shell included.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

namespace {

bool failing(DIR* dir)
{
    const char* folder = getenv("SORAMI_FAILING_FOLDER");
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd(dir));
    const ssize_t length = folder ? readlink(link, path, sizeof path - 1) : -1;
    if (length < 0)
        return false;
    path[length] = '\0';
    return strcmp(path, folder) == 0;
}

template <class Entry>
Entry* next(const char* name, DIR* dir)
{
    using Call = Entry* (*)(DIR*);
    static const Call real = reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
    if (failing(dir)) {
        errno = EOVERFLOW;
        return nullptr;
    }
    return real(dir);
}

} // namespace

extern "C" dirent* readdir(DIR* dir)
{
    return next<dirent>("readdir", dir);
}

extern "C" dirent64* readdir64(DIR* dir)
{
    return next<dirent64>("readdir64", dir);
}
