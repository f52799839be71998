#include "staged_file.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "spare_file.h"
#include "whole_write.h"

namespace wholefile {

namespace {

bool fill(int fd, std::string_view text, mode_t mode, bool durable)
{
    return fchmod(fd, mode) == 0 && write_whole(fd, text) && (!durable || fsync(fd) == 0);
}

} // namespace

StagedFile::~StagedFile()
{
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_temporary(std::move(other.m_temporary)), m_to(std::move(other.m_to))
{
    other.m_temporary.clear();
}

bool StagedFile::stage(const std::string& to, std::string_view text, mode_t mode, bool durable)
{
    // In the destination's folder, so that the rename stays within one file system.
    std::string name = hidden_beside(to, ".XXXXXX");
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool filled = fill(fd, text, mode, durable);
    const int error = errno;
    const bool closed = close(fd) == 0;
    if (!filled || !closed) {
        const int reason = filled ? errno : error;
        unlink(name.c_str());
        errno = reason;
        return false;
    }
    m_temporary = name;
    m_to = to;
    return true;
}

bool StagedFile::put_in_place()
{
    if (rename(m_temporary.c_str(), m_to.c_str()) != 0)
        return false;
    m_temporary.clear();
    return true;
}

} // namespace wholefile
