#include "gnuplot.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plot {

namespace {

const char kProgram[] = "gnuplot";

// In the child, between fork and exec: plain system calls only. A failure
// reaches the parent as the errno written to the report pipe.
[[noreturn]] void exec_gnuplot(const char* dir, const char* script, const char* log, int report)
{
    cli::Interruption::release_in_child();
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    int log_fd = chdir(dir) == 0 ? open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
    if (devnull >= 0 && log_fd >= 0 && dup2(devnull, 0) >= 0 && dup2(devnull, 1) >= 0 &&
        dup2(log_fd, 2) >= 0) {
        // No init files: a user's ~/.gnuplot must not change the picture.
        const char* argv[] = {kProgram, "--default-settings", script, nullptr};
        execvp(kProgram, const_cast<char* const*>(argv));
    }
    int error = errno;
    (void)!::write(report, &error, sizeof error);
    _exit(127);
}

} // namespace

bool Gnuplot::fail(std::string reason)
{
    m_error = std::move(reason);
    return false;
}

std::string Gnuplot::last_line_of(const std::string& path) const
{
    std::ifstream in(path);
    std::string line, last;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != line.npos)
            last = line;
    return last;
}

std::string Gnuplot::failure(const std::string& log, int status) const
{
    std::string said = last_line_of(log);
    if (!said.empty())
        return "gnuplot failed: " + said;
    if (WIFSIGNALED(status))
        return "gnuplot failed: killed by signal " + std::to_string(WTERMSIG(status));
    return "gnuplot failed with exit status " + std::to_string(WEXITSTATUS(status));
}

pid_t Gnuplot::start(const std::string& dir, const char* script, const char* log, int& exec_errno)
{
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        fail(std::string("cannot start gnuplot: ") + strerror(errno));
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0)
        exec_gnuplot(dir.c_str(), script, log, report[1]);
    int fork_errno = errno;
    close(report[1]);
    // Only a failed exec writes; a successful one closes the pipe unwritten.
    if (pid < 0 || read(report[0], &exec_errno, sizeof exec_errno) != sizeof exec_errno)
        exec_errno = 0;
    close(report[0]);
    if (pid < 0)
        fail(std::string("cannot start gnuplot: ") + strerror(fork_errno));
    return pid;
}

// Interrupted, gnuplot is ended at once: its files are about to go.
std::optional<int> Gnuplot::finish(pid_t pid, cli::Interruption& interruption)
{
    const std::optional<int> status = interruption.wait_for(pid);
    if (!status) {
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    return status;
}

bool Gnuplot::run(const std::string& dir, const char* script, const char* log,
                  cli::Interruption& interruption)
{
    int exec_errno = 0;
    pid_t pid = start(dir, script, log, exec_errno);
    if (pid < 0)
        return false;
    const std::optional<int> ended = finish(pid, interruption);
    if (!ended)
        return fail("interrupted");
    const int status = *ended;
    if (exec_errno == ENOENT)
        return fail("gnuplot not found; install the package gnuplot-nox");
    if (exec_errno != 0)
        return fail(std::string("cannot run gnuplot: ") + strerror(exec_errno));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    return fail(failure(dir + "/" + log, status));
}

const std::string& Gnuplot::error() const
{
    return m_error;
}

} // namespace plot
