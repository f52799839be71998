#include "position_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "local_day.h"
#include "report.h"
#include "whole_write.h"

namespace fs = std::filesystem;

namespace {

std::string failure(const char* what)
{
    return std::string(what) + ": " + strerror(errno);
}

// The rename is durable once the folder's entry is on disk too.
void sync_folder(const std::string& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

std::string folder_of(const std::string& path)
{
    fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.native();
}

std::string spare_of(const std::string& path)
{
    std::string spare = path;
    spare.insert(path.rfind('/') + 1, 1, '.');  // at 0 without a slash
    return spare + ".spare";
}

// Whole and on the storage, only its owner's to read; false with errno.
bool write_durably(const std::string& path, const std::string& text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = fchmod(fd, 0600) == 0 && wholefile::write_whole(fd, text) &&
                   ftruncate(fd, off_t(text.size())) == 0 && fsync(fd) == 0;
    const int error = errno;
    const bool closed = close(fd) == 0;
    if (!written)
        errno = error;
    return written && closed;
}

} // namespace

PositionStore::PositionStore(std::string path)
    : m_path(std::move(path)), m_folder(folder_of(m_path)), m_spare(spare_of(m_path))
{
}

std::optional<LogPosition> PositionStore::load() const
{
    std::ifstream in(m_path);
    if (!in)
        return std::nullopt;
    LogPosition position;
    in >> position.day >> position.second;
    if (in && daylog::DayDate::parse(position.day) && position.second >= -1 &&
        position.second < daylog::kLongestDay)
        return position;
    report("state file " + m_path + " is damaged; starting from the latest minute");
    return std::nullopt;
}

// An empty text on success, else what failed. The folder is made only when
// it is missing, not looked for at every minute. Without a file to trade
// places with (the first save), or on a file system that cannot
// (renameat2(2) without RENAME_EXCHANGE), the spare is renamed over it.
std::string PositionStore::write_atomically(const std::string& text) const
{
    bool written = write_durably(m_spare, text);
    if (!written && errno == ENOENT) {
        std::error_code error;
        fs::create_directories(m_folder, error);
        written = write_durably(m_spare, text);
    }
    if (!written)
        return failure("cannot write it");
    if (renameat2(AT_FDCWD, m_spare.c_str(), AT_FDCWD, m_path.c_str(), RENAME_EXCHANGE) != 0 &&
        rename(m_spare.c_str(), m_path.c_str()) != 0)
        return failure("cannot replace it");
    sync_folder(m_folder);
    return "";
}

void PositionStore::save(const LogPosition& position)
{
    std::string error = write_atomically(position.day + " " + std::to_string(position.second) + "\n");
    if (!error.empty() && error != m_lastError)
        report("state file " + m_path + ": " + error);
    m_lastError = error;
}
