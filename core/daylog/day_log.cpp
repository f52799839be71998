#include "day_log.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <algorithm>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "regular_file.h"

namespace daylog {

namespace {

// A day has 1,440 lines of about 30 bytes; anything far larger is no day log,
// and reading it whole would only eat memory.
const off_t kMaxFileSize = 4 << 20;
// A day has one or two steps back at most; a file of thousands is junk, and
// the latest are the ones that a reader following the file needs.
const size_t kKeptSteps = 16;

// Indexed by LineFault.
const char* const kSkipReasons[] = {"",
                                    "with a wrong number of fields",
                                    "with a bad time",
                                    "with a bad number",
                                    "with a value out of range",
                                    "cut short",
                                    "with a repeated or earlier time",
                                    "from a clock that ran ahead"};
static_assert(std::size(kSkipReasons) == size_t(LineFault::kinds));

// Keeps reading until end of file or an error; false on an error.
bool read_all(int fd, std::string& text)
{
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    return n == 0;
}

// An empty text on success, else why the file cannot be a day log.
std::string read_regular_file(int fd, const struct stat& info, std::string& text)
{
    // Far too large, the one fault that opening it left to tell.
    if (std::string fault = DayLog::kind_fault(info); !fault.empty())
        return fault;
    if (!read_all(fd, text))
        return strerror(errno);
    return "";
}

} // namespace

std::string_view DayLog::header_line()
{
    return kHeader.substr(0, kHeader.size() - kLineEnd.size());
}

std::string DayLog::wrong_header()
{
    return "not a day log: the first line is not \"" + std::string(header_line()) + "\"";
}

std::string DayLog::kind_fault(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return "is a directory, not a day log";
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    return info.st_size > kMaxFileSize ? "too large for a day log (over 4 MiB)" : "";
}

std::vector<std::string_view> DayLog::column_names()
{
    std::vector<std::string_view> names;
    std::string_view rest = header_line();
    for (size_t comma; (comma = rest.find(',')) != rest.npos; rest.remove_prefix(comma + 1))
        names.push_back(rest.substr(0, comma));
    names.push_back(rest);
    return names;
}

std::optional<size_t> DayLog::header_length(std::string_view start)
{
    const size_t mark = start.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    if (mark == 0 && kByteOrderMark.starts_with(start))
        return 0;
    const std::string_view rest = start.substr(mark);
    const size_t end = rest.find('\n');
    if (end == rest.npos)
        return kHeader.starts_with(rest) ? std::optional<size_t>(0) : std::nullopt;
    if (without_line_end(rest.substr(0, end + 1)) != header_line())
        return std::nullopt;
    return mark + end + 1;
}

DayLog::DayLog(const DayDate& day) : m_day(day) {}

void DayLog::correct_by(std::shared_ptr<const SensorCorrection> correction)
{
    m_correction = std::move(correction);
}

bool DayLog::corrected() const
{
    return m_correction && m_day;
}

const SensorCorrection* DayLog::correction() const
{
    return m_correction.get();
}

std::vector<const CorrectionStep*> DayLog::corrections() const
{
    if (!corrected() || m_samples.empty())
        return {};
    const std::time_t start = m_day->start();
    return m_correction->during(start + m_samples.front().elapsed, start + m_samples.back().elapsed + 1);
}

bool DayLog::fail(LoadFault fault, std::string reason)
{
    m_fault = fault;
    m_error = std::move(reason);
    return false;
}

bool DayLog::read_file(const std::string& path, std::string& text)
{
    struct stat info;
    std::string refusal;
    int fd = wholefile::open_regular(path, refusal, info, O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = wholefile::open_regular(path, refusal, info);
    if (fd < 0) {
        m_nErrno = errno;
        if (errno == 0)
            return fail(LoadFault::unreadable, kind_fault(info));
        return fail(errno == ENOENT ? LoadFault::missing : LoadFault::unreadable, refusal);
    }
    errno = 0;  // set again only by a failed system call
    std::string reason = read_regular_file(fd, info, text);
    m_nErrno = reason.empty() ? 0 : errno;
    close(fd);
    return reason.empty() || fail(LoadFault::unreadable, reason);
}

bool DayLog::load(const std::string& path)
{
    std::string text;
    if (!read_file(path, text))
        return false;
    if (text.empty())
        return fail(LoadFault::empty, "empty file, not a day log");
    const std::optional<size_t> header = header_length(text);
    if (!header || *header == 0)
        return fail(LoadFault::not_a_log, wrong_header());
    std::optional<DayDate> day = DayDate::from_file_name(std::filesystem::path(path).filename().native());
    if (day && !m_day)
        m_day.emplace(*day);
    take_lines(std::string_view(text).substr(*header));
    return true;
}

void DayLog::take_lines(std::string_view body)
{
    for (size_t end; (end = body.find('\n')) != body.npos; body.remove_prefix(end + 1))
        take_line(without_line_end(body.substr(0, end + 1)));
    if (!body.empty() && day_over())
        take_unended(body);
}

bool DayLog::day_over() const
{
    return !m_day || std::time(nullptr) >= m_day->start() + m_day->length();
}

void DayLog::take_unended(std::string_view line)
{
    Sample sample;
    if (parse_log_line(line, sample) == LineFault::none)
        take_line(line);
    else
        take_fault(LineFault::cut_short);
}

void DayLog::take_fault(LineFault fault)
{
    m_nLines++;
    count_skip(fault);
}

void DayLog::take_line(std::string_view line)
{
    m_nLines++;
    Sample sample;
    LineFault fault = parse_log_line(line, sample);
    // A clock that drifted back repeats or reverses times; drawn, they would spike.
    if (fault == LineFault::none && !place(sample))
        fault = LineFault::out_of_order;
    if (fault != LineFault::none)
        return count_skip(fault);
    if (corrected())
        if (const CorrectionStep* step = m_correction->at(m_day->start() + sample.elapsed))
            step->apply(sample);
    m_samples.push_back(sample);
}

// The earliest moment of the day at which the clock showed the line's time
// that is later than the line before: the first pass of a repeated hour
// before the second. Failing that, in a file named after its day, a time
// further back than a clock's drift is where a clock that ran ahead was set
// right. False when neither.
bool DayLog::place(Sample& sample)
{
    const int after = m_samples.empty() ? -1 : m_samples.back().elapsed;
    if (!m_day)
        return sample.second > after;
    const std::vector<int> passes = m_day->elapsed_at(sample.second);
    for (int elapsed : passes) {
        if (elapsed > after) {
            sample.elapsed = elapsed;
            sample.utc_offset = m_day->utc_offset(elapsed);
            return true;
        }
    }
    if (after - passes.back() <= kClockDrift)
        return false;
    sample.elapsed = passes.back();
    sample.utc_offset = m_day->utc_offset(sample.elapsed);
    set_back(sample);
    return true;
}

// The lines at or after the time the clock went back to came from the
// clock while it ran ahead: they are taken back and counted.
void DayLog::set_back(const Sample& back_to)
{
    auto first_ahead = std::lower_bound(m_samples.begin(), m_samples.end(), back_to.elapsed,
                                        [](const Sample& s, int elapsed) { return s.elapsed < elapsed; });
    const int lines = int(m_samples.end() - first_ahead);
    if (m_steps.size() == kKeptSteps)
        m_steps.erase(m_steps.begin());
    m_steps.push_back({*first_ahead, m_samples.back(), back_to, lines});
    m_samples.erase(first_ahead, m_samples.end());
    m_nSkipped[size_t(LineFault::clock_ahead)] += lines;
}

const std::vector<ClockStep>& DayLog::clock_steps() const
{
    return m_steps;
}

int DayLog::done_through(int done) const
{
    if (!m_samples.empty() && done <= m_samples.back().elapsed)
        return done;
    for (const ClockStep& step : m_steps)
        if (done >= step.first_ahead.elapsed && done <= step.last_ahead.elapsed)
            return step.back_to.elapsed - 1;
    return done;
}

int DayLog::day_length() const
{
    return m_day ? m_day->length() : 86400;
}

void DayLog::count_skip(LineFault fault)
{
    m_nSkipped[size_t(fault)]++;
}

const std::string& DayLog::error() const
{
    return m_error;
}

LoadFault DayLog::fault() const
{
    return m_fault;
}

int DayLog::error_number() const
{
    return m_nErrno;
}

int DayLog::lines() const
{
    return m_nLines;
}

const std::vector<Sample>& DayLog::samples() const
{
    return m_samples;
}

void DayLog::forget_samples()
{
    std::vector<Sample>().swap(m_samples);
}

int DayLog::skipped() const
{
    int total = 0;
    for (int n : m_nSkipped)
        total += n;
    return total;
}

int DayLog::skipped(LineFault fault) const
{
    return m_nSkipped[size_t(fault)];
}

std::string DayLog::skip_note() const
{
    std::string note = "skipped " + std::to_string(skipped()) + " of " +
                       std::to_string(m_nLines) + " lines (";
    const char* separator = "";
    for (size_t kind = 0; kind < m_nSkipped.size(); kind++) {
        if (m_nSkipped[kind] == 0)
            continue;
        note += separator + std::to_string(m_nSkipped[kind]) + " " + kSkipReasons[kind];
        separator = ", ";
    }
    for (const ClockStep& step : m_steps)
        note += "; " + time_of_day(step.first_ahead.second) + " to " + time_of_day(step.last_ahead.second) +
                " before the clock went back to " + time_of_day(step.back_to.second);
    return note + ")";
}

} // namespace daylog
