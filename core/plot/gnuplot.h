// Runs gnuplot on a script, without a shell.
#ifndef SORAMI_PLOT_GNUPLOT_H
#define SORAMI_PLOT_GNUPLOT_H

#include <optional>
#include <string>

#include <sys/types.h>

#include "interruption.h"

namespace plot {

class Gnuplot {
public:
    // Runs "gnuplot script" from $PATH inside dir, where the script and the
    // files it names lie. gnuplot's messages go to log in the same directory.
    // False, with error() set to one line, when gnuplot is missing or fails;
    // false too when a signal came, after gnuplot has been ended.
    bool run(const std::string& dir, const char* script, const char* log,
             cli::Interruption& interruption);
    const std::string& error() const;

private:
    pid_t start(const std::string& dir, const char* script, const char* log, int& exec_errno);
    std::optional<int> finish(pid_t pid, cli::Interruption& interruption);
    bool fail(std::string reason);
    std::string failure(const std::string& log, int status) const;
    std::string last_line_of(const std::string& path) const;

    std::string m_error;
};

} // namespace plot

#endif
