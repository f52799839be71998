#include "regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace wholefile {

int open_regular(const std::string& path, std::string& refusal, struct stat& info, int flags)
{
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and
    // is then refused by its kind before anything is read from it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags);
    if (fd < 0) {
        refusal = strerror(errno);
        return -1;
    }
    int error = 0;
    if (fstat(fd, &info) != 0) {
        error = errno;
        refusal = strerror(error);
    } else if (!S_ISREG(info.st_mode))
        refusal = S_ISDIR(info.st_mode) ? kIsDirectory : kNotRegular;
    else
        return fd;
    close(fd);
    errno = error;
    return -1;
}

RegularText read_regular(const std::string& path, size_t limit)
{
    RegularText read;
    struct stat info;
    const int fd = open_regular(path, read.refusal, info);
    if (fd < 0) {
        read.error = errno;
        return read;
    }
    char buffer[65536];
    ssize_t n = 0;
    while (read.text.size() <= limit && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        read.text.append(buffer, std::min(size_t(n), limit + 1 - read.text.size()));
    if (read.text.size() <= limit && n < 0) {
        read.error = errno;
        read.refusal = strerror(errno);
        read.text.clear();
    }
    close(fd);
    return read;
}

} // namespace wholefile
