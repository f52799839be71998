// A scratch folder of its own for a long run, removed with the object. It
// lies in memory where the machine has /dev/shm: on a busy disk the
// station's fdatasync can hold its main loop for a tenth of a second, which
// a fast clock turns into lost seconds.
#ifndef SORAMI_SOAK_MEMORY_FOLDER_H
#define SORAMI_SOAK_MEMORY_FOLDER_H

#include <filesystem>
#include <string>

namespace soak {

class MemoryFolder {
public:
    explicit MemoryFolder(const std::string& prefix);
    ~MemoryFolder();
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}

#endif
