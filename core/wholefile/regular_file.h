// Files of the log folder and settings opened to be read: a FIFO or a device
// put in their place would block open() or read() for ever, with the stop
// signals held back, so they are opened without waiting and turned down
// unless regular.
#ifndef SORAMI_WHOLEFILE_REGULAR_FILE_H
#define SORAMI_WHOLEFILE_REGULAR_FILE_H

#include <cstddef>
#include <string>

#include <sys/stat.h>

namespace wholefile {

inline constexpr char kNotRegular[] = "not a regular file";
inline constexpr char kIsDirectory[] = "is a directory";

// The descriptor of the regular file at path, opened read-only with the
// extra flags (O_NOATIME...), its status in info; else -1, with refusal set
// to why: strerror(errno), errno kept (ENOENT: there is none), or for
// another kind of file kNotRegular or kIsDirectory, errno 0.
int open_regular(const std::string& path, std::string& refusal, struct stat& info, int flags = 0);

// A regular file read whole.
struct RegularText {
    std::string text;
    std::string refusal;  // empty when read
    int error = 0;        // the errno of a failed open or read (ENOENT: none there)
};

// Reads at most limit + 1 bytes, so that a text longer than limit tells a
// file too large to be what it should.
RegularText read_regular(const std::string& path, size_t limit);

} // namespace wholefile

#endif
