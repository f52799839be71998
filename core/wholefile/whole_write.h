// Writing a text whole to a descriptor, for every program that writes files.
#ifndef SORAMI_WHOLEFILE_WHOLE_WRITE_H
#define SORAMI_WHOLEFILE_WHOLE_WRITE_H

#include <string_view>

namespace wholefile {

// Goes on after a short write, so that a failure comes with its reason in
// errno (ENOSPC when the system took nothing and gave none).
bool write_whole(int fd, std::string_view text);

} // namespace wholefile

#endif
