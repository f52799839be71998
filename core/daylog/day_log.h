// A day's log file of the station, read and checked line by line.
#ifndef SORAMI_DAYLOG_DAY_LOG_H
#define SORAMI_DAYLOG_DAY_LOG_H

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "day_format.h"
#include "local_day.h"
#include "log_line.h"
#include "sensor_correction.h"

namespace daylog {

// Why a day log could not be read: no such file; a file that cannot be
// read, or is no regular file or far too large; an empty file (a new day's
// header not written yet); a file of another kind.
enum class LoadFault { none, missing, unreadable, empty, not_a_log };

// A clock gone back by up to kClockDrift is the same clock drifting: no
// minute of the file is written again. A step back by more than that is a
// clock that ran ahead and was set right: the lines it wrote ahead of the
// time it went back to are not the day's, and the minutes go on after them.

// Where the clock went back: the lines of the clock that ran ahead, first
// and last (as Sample's second and elapsed), and the first line after them.
struct ClockStep {
    Sample first_ahead;
    Sample last_ahead;
    Sample back_to;
    int lines;  // of the clock that ran ahead
};

class DayLog {
public:
    // Why a file of that kind and size (fstat's answer) is no day log: a
    // directory, anything else but a regular file, or one far too large;
    // empty for a day log's. Every reader, whole or a line at a time, goes by it.
    static std::string kind_fault(const struct stat& info);
    static std::string_view header_line();  // without its CR LF
    // Why a file whose first line is not the header is no day log.
    static std::string wrong_header();
    static std::vector<std::string_view> column_names();
    // How the start of a file stands to the header, a byte-order mark before
    // it and either line end accepted: its length once whole, 0 while what
    // is there may still become it, nothing once it cannot.
    static std::optional<size_t> header_length(std::string_view start);

    // A log of that day: its lines go by the day's zone rules whatever the
    // file is called (for a reader that takes them a line at a time).
    DayLog() = default;
    explicit DayLog(const DayDate& day);

    // The owner's correction, for a reader (never the station, which logs
    // what it measures): each line taken from then on is corrected by what
    // held at its moment. A file not named after its day has no moments,
    // and its lines stay as measured.
    void correct_by(std::shared_ptr<const SensorCorrection> correction);
    // Whether lines are corrected: a correction given and a day known.
    bool corrected() const;
    // The correction given, if any.
    const SensorCorrection* correction() const;
    // The corrections that held from its first sample to its last, in
    // order, none that adds nothing; none when it is not corrected.
    std::vector<const CorrectionStep*> corrections() const;

    // False, with error() saying why and fault() what kind of trouble it
    // was, when the file is no day log at all. Bad lines in a good file are
    // skipped and counted instead. A file named after its day has its
    // lines in the order of true time by the zone's rules (TZ), an hour
    // that the clock repeats included, each with its offset; any other
    // file in the order of its clock times. A last line without its end is
    // taken once the day is over, and waits for its end while it is not.
    bool load(const std::string& path);
    // Whether the clock has passed the end of the file's day; always for a
    // file not named after a day.
    bool day_over() const;

    const std::string& error() const;
    LoadFault fault() const;
    // The system's reason (errno) when it refused the file, else 0.
    int error_number() const;
    int lines() const;  // after the header, skipped ones included
    const std::vector<Sample>& samples() const;  // strictly in order of true time
    // Of a file named after its day: where a clock that ran ahead was set
    // back, in the order found (the latest few); the lines it wrote ahead
    // are skipped as clock_ahead, the clock after the step taken for the
    // right one.
    const std::vector<ClockStep>& clock_steps() const;
    // For a reader that went through the samples up to the elapsed second
    // `done` as they came: where to go on from, which is before the minute
    // the clock went back to when `done` was a line of the clock that ran
    // ahead, taken back since.
    int done_through(int done) const;
    // For a reader that keeps what it made of the samples, not the samples
    // themselves: the counts, faults and reasons stay.
    void forget_samples();
    // Of a file named after its day: that day's length in seconds (an hour
    // more or less where the clock changes); 86400 for any other.
    int day_length() const;
    int skipped() const;
    int skipped(LineFault fault) const;  // of one kind
    std::string skip_note() const;  // what was skipped and why

    // For a reader that follows a file as it grows, a line at a time:
    // a whole line without its CR LF, or one that cannot even be read as one.
    void take_line(std::string_view line);
    // A last line without its end, of a day that is over: taken if it reads
    // as a line, else counted as cut short.
    void take_unended(std::string_view line);
    void take_fault(LineFault fault);

private:
    bool read_file(const std::string& path, std::string& text);
    bool fail(LoadFault fault, std::string reason);
    void take_lines(std::string_view body);
    bool place(Sample& sample);
    void set_back(const Sample& back_to);
    void count_skip(LineFault fault);

    std::optional<LocalDay> m_day;
    std::shared_ptr<const SensorCorrection> m_correction;
    std::vector<Sample> m_samples;
    std::vector<ClockStep> m_steps;
    std::array<int, size_t(LineFault::kinds)> m_nSkipped{};
    int m_nLines = 0;
    std::string m_error;
    LoadFault m_fault = LoadFault::none;
    int m_nErrno = 0;
};

} // namespace daylog

#endif
