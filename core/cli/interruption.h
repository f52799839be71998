// SIGINT and SIGTERM held back while a command works (sorami-chart's gnuplot,
// sorami-report's site), so that it can end its child and remove its files
// before it ends; SIGCHLD too, so that a child's end and a signal can be
// waited for at once.
#ifndef SORAMI_CLI_INTERRUPTION_H
#define SORAMI_CLI_INTERRUPTION_H

#include <chrono>
#include <optional>

#include <signal.h>
#include <sys/types.h>

namespace cli {

class Interruption {
public:
    Interruption();
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The child's wait status once it has ended, or nothing when a signal
    // came first.
    std::optional<int> wait_for(pid_t child);
    // The signal that came so far, taking one that waits now; 0 for none.
    int signal();
    // Waits at most `most` for a stop: its signal, or 0 when none came.
    int wait_up_to(std::chrono::milliseconds most);
    // A program's exit status: after a signal, the shell's 128 + its number.
    int exit_status(int status);
    // For a child before its exec: no signal held back.
    static void release_in_child();

private:
    sigset_t m_held;
    sigset_t m_before;
    int m_nSignal = 0;
};

} // namespace cli

#endif
