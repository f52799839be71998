// A file written often, put in place whole without a file made or removed
// each time, which spares the card the bookkeeping of a new file: the text
// is written over a hidden spare beside it, which then trades places with
// it and holds the text before until the next time.
#ifndef SORAMI_WHOLEFILE_SPARE_FILE_H
#define SORAMI_WHOLEFILE_SPARE_FILE_H

#include <string>
#include <string_view>

#include <sys/types.h>

namespace wholefile {

// ".NAME" + suffix in the folder of path.
std::string hidden_beside(const std::string& path, std::string_view suffix);

// Writes text over the file `spare`, made with `mode` if missing, and with
// `durable` waits until it is on the storage; false, with errno set, when
// that fails.
bool write_spare(const std::string& spare, std::string_view text, mode_t mode, bool durable);

// The spare trades places with `to` (renameat2(2) RENAME_EXCHANGE). Without
// a file to trade with, or on a file system that cannot, the spare is
// renamed over it. False, with errno set, when neither could be done.
bool trade_places(const std::string& spare, const std::string& to);

} // namespace wholefile

#endif
