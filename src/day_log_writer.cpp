#include "day_log_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "day_format.h"
#include "day_log.h"
#include "local_day.h"
#include "printable.h"
#include "whole_write.h"

namespace {

const int kOpenFlags = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// Another station holds the lock only for one line; waiting longer than this
// would stall the panel.
const int kLockTries = 50;
const useconds_t kLockPauseUs = 20000;
// Longer than any line the station writes.
const size_t kTailBytes = 1024;

// Without following a link at the path when creating: a dangling link is
// not made into a file somewhere else. A file that another writer creates
// in between is opened as it is.
int open_day_file(const std::string& path, bool& created)
{
    created = false;
    int fd = open(path.c_str(), kOpenFlags);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    fd = open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, 0755);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST)
        fd = open(path.c_str(), kOpenFlags);
    return fd;
}

bool lock(int fd)
{
    for (int i = 0; i < kLockTries; ++i, usleep(kLockPauseUs))
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
    return false;
}

// The tail of the file, up to a line longer than any the station writes.
std::string_view read_tail(int fd, off_t size, char (&tail)[kTailBytes])
{
    const off_t from = std::max<off_t>(0, size - off_t(sizeof tail));
    const ssize_t n = pread(fd, tail, size_t(size - from), from);
    return std::string_view(tail, n > 0 ? size_t(n) : 0);
}

// The time of the file's last whole line that has one; nothing when none
// has (a file of the header alone). Lines that an editor saved with LF
// ends count as whole too. The first line of a tail from within the file
// may be the end of a line only.
std::optional<int> last_time(std::string_view tail, bool whole_file)
{
    tail = tail.substr(0, tail.rfind('\n') + 1);
    if (!whole_file)
        tail.remove_prefix(std::min(tail.size(), tail.find('\n') + 1));
    while (!tail.empty()) {
        tail.remove_suffix(1);
        const size_t start = tail.rfind('\n') + 1;
        if (std::optional<int> time = daylog::parse_log_time(tail.substr(start)))
            return time;
        tail.remove_suffix(tail.size() - start);
    }
    return std::nullopt;
}

// What ends the file's last line when a power cut left it unfinished, so
// that the next line starts a line of its own: the rest of the header, or
// the end of a fragment, which readers then skip and count.
std::string_view unfinished_end(std::string_view tail, off_t size)
{
    if (tail.ends_with('\n'))
        return "";
    if (off_t(tail.size()) == size && daylog::kHeader.starts_with(tail))
        return daylog::kHeader.substr(tail.size());
    return tail.ends_with('\r') ? daylog::kLineEnd.substr(1) : daylog::kLineEnd;
}

// A failed write is cut off again, so the file only ever grows by whole
// lines. Empty on success, else why not.
std::string append_whole(int fd, off_t size, const std::string& text)
{
    if (wholefile::write_whole(fd, text))
        return fdatasync(fd) == 0 ? "" : strerror(errno); // a Pi loses power without warning
    const std::string reason = strerror(errno);
    (void)!ftruncate(fd, size);
    return reason;
}

std::string data_line(const daylog::Sample& s)
{
    return daylog::format_line(s.second / 3600, s.second / 60 % 60, s.second % 60, s.temperature,
                               s.humidity, s.pressure);
}

// Where a line of the clock's time `second` stands in the day, in true
// time; `offset` tells the two passes of a repeated hour apart, and without
// it the reader of the whole file does, as every reader will.
int elapsed_of(const daylog::LocalDay& day, int second, std::optional<int> offset,
               const std::string& path)
{
    const std::vector<int> passes = day.elapsed_at(second);
    for (int elapsed : passes)
        if (offset && day.utc_offset(elapsed) == *offset)
            return elapsed;
    if (passes.size() > 1 && !offset) {
        daylog::DayLog log;
        if (log.load(path) && !log.samples().empty() && log.samples().back().second == second)
            return log.samples().back().elapsed;
    }
    return passes.front();
}

// How a sample stands to the file's last line in true time.
enum class Order { later, not_later, set_back };

// Strictly in order of true time: the clock going back by the zone's own
// change at the end of summer time goes on, and so does a clock that ran
// ahead and was set back by more than a clock's drift; a smaller step back
// waits until the clock has passed the last line.
Order order_of(const std::string& path, int last, const daylog::Sample& sample)
{
    const std::optional<daylog::DayDate> date =
        daylog::DayDate::from_file_name(std::filesystem::path(path).filename().native());
    if (!date)
        return sample.second > last ? Order::later : Order::not_later;
    const daylog::LocalDay day(*date);
    const int elapsed = elapsed_of(day, sample.second, sample.utc_offset, path);
    const int last_elapsed = elapsed_of(day, last, std::nullopt, path);
    if (elapsed > last_elapsed)
        return Order::later;
    return last_elapsed - elapsed > daylog::kClockDrift ? Order::set_back : Order::not_later;
}

// Under the lock: the header goes into an empty file, whoever made it, and
// no minute is written twice or after a later one but where the clock was
// set back, whose last line is then in `set_back_from`.
std::string write_locked(int fd, const std::string& path, const daylog::Sample& sample,
                         std::optional<int>& set_back_from)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return strerror(errno);
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (info.st_size == 0)
        return append_whole(fd, 0, std::string(daylog::kHeader) + data_line(sample));
    char buffer[kTailBytes];
    const std::string_view tail = read_tail(fd, info.st_size, buffer);
    const std::optional<int> last = last_time(tail, off_t(tail.size()) == info.st_size);
    const Order order = last ? order_of(path, *last, sample) : Order::later;
    if (order == Order::not_later)
        return "";
    const std::string failure =
        append_whole(fd, info.st_size, std::string(unfinished_end(tail, info.st_size)) + data_line(sample));
    if (failure.empty() && order == Order::set_back)
        set_back_from = last;
    return failure;
}

} // namespace

CDayLogWriter::CDayLogWriter(std::string dir, Listener listener)
    : m_sDir(std::move(dir)), m_listener(std::move(listener))
{
}

void CDayLogWriter::append(const std::string& name, const daylog::Sample& sample)
{
    mkdir(m_sDir.c_str(), 0775); // usually there already
    const std::string path = m_sDir + "/" + name;
    report(path, write(path, sample));
}

std::string CDayLogWriter::write(const std::string& path, const daylog::Sample& sample)
{
    bool created;
    const int fd = open_day_file(path, created);
    if (fd < 0)
        return strerror(errno);
    if (created)
        fchmod(fd, 0755); // whatever the umask
    std::optional<int> set_back_from;
    const std::string failure =
        lock(fd) ? write_locked(fd, path, sample, set_back_from) : "locked by another process";
    close(fd);
    if (set_back_from)
        tell(cli::printable("day log " + path + ": the clock went back from " +
                            daylog::time_of_day(*set_back_from) + " to " + daylog::time_of_day(sample.second) +
                            "; the minutes go on from there, and readers skip the lines that the clock wrote "
                            "ahead, kept in the file"),
             false);
    return failure;
}

// One line when the log stops being written and one when it works again,
// beside the bus diagnostics; nothing each minute in between.
void CDayLogWriter::report(const std::string& path, const std::string& failure)
{
    const bool failing = !failure.empty();
    if (failing == m_bFailing)
        return;
    m_bFailing = failing;
    tell(cli::printable("day log " + path + (failing ? " not written: " + failure : std::string(" works again"))),
         failing);
}

void CDayLogWriter::tell(const std::string& line, bool urgent)
{
    printf("%s\n", line.c_str());
    if (m_listener)
        m_listener(line, urgent);
}
