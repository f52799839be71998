// Runs gnuplot on a script, without a shell.
#ifndef SORAMI_CHART_GNUPLOT_H
#define SORAMI_CHART_GNUPLOT_H

#include <string>

#include <sys/types.h>

class Gnuplot {
public:
    // Runs "gnuplot script" from $PATH inside dir, where the script and the
    // files it names lie. gnuplot's messages go to log in the same directory.
    // False, with error() set to one line, when gnuplot is missing or fails.
    bool run(const std::string& dir, const char* script, const char* log);
    const std::string& error() const;

private:
    pid_t start(const std::string& dir, const char* script, const char* log, int& exec_errno);
    bool fail(std::string reason);
    std::string failure(const std::string& log, int status) const;
    std::string last_line_of(const std::string& path) const;

    std::string m_error;
};

#endif
