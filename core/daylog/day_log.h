// A day's log file of the station, read and checked line by line.
#ifndef SORAMI_DAYLOG_DAY_LOG_H
#define SORAMI_DAYLOG_DAY_LOG_H

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "day_format.h"
#include "log_line.h"

namespace daylog {

class DayLog {
public:
    // Why a file is no day log, for programs that say it in words of their own.
    enum class Fault { none, unreadable, directory, not_regular, too_large, empty, no_header };

    static constexpr std::string_view kHeader = daylog::kHeader;
    static std::string_view header_line();  // without its CR LF
    static std::vector<std::string_view> column_names();

    // False, with error() saying why, when the file is no day log at all.
    // Bad lines in a good file are skipped and counted instead.
    bool load(const std::string& path);

    const std::string& error() const;
    Fault fault() const;
    int error_number() const;  // the system's reason of an unreadable file
    int lines() const;  // lines after the header, skipped ones included
    const std::vector<Sample>& samples() const;  // strictly in order of time
    int skipped() const;
    int skipped(LineFault fault) const;  // of one kind
    std::string skip_note() const;  // what was skipped and why

private:
    bool read_file(const std::string& path, std::string& text);
    bool fail(Fault fault, std::string reason);
    void take_lines(std::string_view body);
    void take_line(std::string_view line);
    void count_skip(LineFault fault);

    std::vector<Sample> m_samples;
    std::array<int, size_t(LineFault::kinds)> m_nSkipped{};
    int m_nLines = 0;
    std::string m_error;
    Fault m_fault = Fault::none;
    int m_nErrno = 0;
};

} // namespace daylog

#endif
