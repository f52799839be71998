#include "memory_folder.h"

#include <stdexcept>
#include <stdlib.h>

namespace soak {

MemoryFolder::MemoryFolder(const std::string& prefix)
{
    namespace fs = std::filesystem;
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string name = (base / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(name.data()))
        throw std::runtime_error("cannot make a folder in " + base.string());
    m_path = name;
}

MemoryFolder::~MemoryFolder()
{
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

}
