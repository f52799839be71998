// A file put in place whole: written beside its destination under a hidden
// temporary name and renamed over it only when asked, so that a reader sees
// the old file or the new one, never part of one. What is staged and never
// put in place is removed.
#ifndef SORAMI_WHOLEFILE_STAGED_FILE_H
#define SORAMI_WHOLEFILE_STAGED_FILE_H

#include <string>
#include <string_view>

#include <sys/types.h>

namespace wholefile {

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Writes text to a temporary file in the folder of `to`, with mode
    // `mode`, and with `durable` waits until it is on the storage; false,
    // with errno set and nothing left behind, when that fails.
    bool stage(const std::string& to, std::string_view text, mode_t mode, bool durable);
    // Renames the staged file over `to`; false, with errno set, when that fails.
    bool put_in_place();

private:
    std::string m_temporary;
    std::string m_to;
};

} // namespace wholefile

#endif
