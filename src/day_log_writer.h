// The station's writer of the day log: one line a minute, strictly in order
// of true time within a day, however many stations write into one folder,
// but where a clock that ran ahead was set back.
#ifndef SORAMI_DAY_LOG_WRITER_H
#define SORAMI_DAY_LOG_WRITER_H

#include <functional>
#include <string>

#include "log_line.h"

class CDayLogWriter {
public:
    // Told each line said, and whether it should stay until dismissed (the
    // log failing since).
    using Listener = std::function<void(const std::string& line, bool urgent)>;

    explicit CDayLogWriter(std::string dir, Listener listener = {});

    // Appends the sample to the day file `name` in the folder (made when
    // missing) unless the file's last line is not earlier in true time, by
    // a clock's drift at most (daylog::kClockDrift): the sample's utc_offset
    // tells the two passes of a repeated hour apart.
    // Says on standard output, once, when the log first cannot be written
    // and when it can be again, and where the clock was set back; the
    // listener is told the same.
    void append(const std::string& name, const daylog::Sample& sample);

private:
    std::string write(const std::string& path, const daylog::Sample& sample);
    void report(const std::string& path, const std::string& failure);
    void tell(const std::string& line, bool urgent);

    std::string m_sDir;
    Listener m_listener;
    bool m_bFailing = false;
};

#endif
