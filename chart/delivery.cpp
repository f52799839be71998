#include "delivery.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "whole_write.h"

namespace fs = std::filesystem;

namespace {

// A hidden name in the destination's folder, so that the rename stays
// within one file system.
std::string temporary_pattern(const std::string& to)
{
    const fs::path path(to);
    return (path.parent_path() / ("." + path.filename().native() + ".XXXXXX")).native();
}

// What a new file would get, not mkstemp's 0600.
mode_t usual_mode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

Delivery::~Delivery()
{
    for (const Staged& staged : m_staged)
        unlink(staged.temporary.c_str());
}

bool Delivery::fail(const std::string& to)
{
    m_error = "cannot write " + to + ": " + strerror(errno);
    return false;
}

// Synced before the rename, so that a power cut leaves the old picture or
// the new one.
bool Delivery::stage(const std::string& bytes, const std::string& to)
{
    std::string name = temporary_pattern(to);
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(to);
    m_staged.push_back({name, to});
    const bool written =
        fchmod(fd, usual_mode()) == 0 && daylog::write_whole(fd, bytes) && fsync(fd) == 0;
    const int error = errno;
    if (close(fd) != 0 || !written) {
        errno = written ? errno : error;
        return fail(to);
    }
    return true;
}

bool Delivery::deliver()
{
    while (!m_staged.empty()) {
        const Staged& staged = m_staged.front();
        if (rename(staged.temporary.c_str(), staged.to.c_str()) != 0)
            return fail(staged.to);
        m_staged.erase(m_staged.begin());
    }
    return true;
}

const std::string& Delivery::error() const
{
    return m_error;
}
