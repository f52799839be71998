#include "spare_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "whole_write.h"

namespace wholefile {

// Cut at the last slash: parsing the name as a std::filesystem::path was a
// good part of what writing a small file every minute cost.
std::string hidden_beside(const std::string& path, std::string_view suffix)
{
    std::string hidden = path;
    hidden.insert(path.rfind('/') + 1, 1, '.');  // at 0 without a slash
    return hidden.append(suffix);
}

bool write_spare(const std::string& spare, std::string_view text, mode_t mode, bool durable)
{
    const int fd = open(spare.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool written = fchmod(fd, mode) == 0 && write_whole(fd, text) && ftruncate(fd, off_t(text.size())) == 0 &&
                         (!durable || fsync(fd) == 0);
    const int error = errno;
    const bool closed = close(fd) == 0;
    if (!written)
        errno = error;
    return written && closed;
}

bool trade_places(const std::string& spare, const std::string& to)
{
    return renameat2(AT_FDCWD, spare.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0 ||
           rename(spare.c_str(), to.c_str()) == 0;
}

} // namespace wholefile
