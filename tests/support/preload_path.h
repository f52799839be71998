// ld.so splits LD_PRELOAD at spaces as well as colons, so a library of a
// checkout whose path holds a space cannot be named there. It is linked
// into a scratch folder of the test's, under the temporary directory, and
// preloaded by that link.
#pragma once

#include <filesystem>
#include <string>

inline std::string preload_path(const std::filesystem::path& library, const std::filesystem::path& scratch)
{
    const std::filesystem::path link = scratch / library.filename();
    std::filesystem::create_symlink(library, link);
    return link.string();
}
