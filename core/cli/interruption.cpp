#include "interruption.h"

#include <cerrno>

#include <sys/wait.h>

namespace cli {

namespace {

sigset_t stopping()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

Interruption::Interruption() : m_held(stopping())
{
    sigaddset(&m_held, SIGCHLD);
    // An ignored SIGCHLD would never wait to be taken.
    ::signal(SIGCHLD, SIG_DFL);
    sigprocmask(SIG_BLOCK, &m_held, &m_before);
}

Interruption::~Interruption()
{
    sigprocmask(SIG_SETMASK, &m_before, nullptr);
}

std::optional<int> Interruption::wait_for(pid_t child)
{
    for (;;) {
        int status;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return status;
        if (done < 0)
            return W_EXITCODE(255, 0); // no such child: nothing to wait for
        const int signo = sigwaitinfo(&m_held, nullptr);
        if (signo == SIGINT || signo == SIGTERM) {
            m_nSignal = signo;
            return std::nullopt;
        }
    }
}

int Interruption::signal()
{
    const sigset_t set = stopping();
    const timespec now{0, 0};
    if (m_nSignal == 0) {
        const int signo = sigtimedwait(&set, nullptr, &now);
        m_nSignal = signo > 0 ? signo : 0;
    }
    return m_nSignal;
}

int Interruption::wait_up_to(std::chrono::milliseconds most)
{
    const sigset_t set = stopping();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(most);
    const timespec wait{seconds.count(), long(std::chrono::nanoseconds(most - seconds).count())};
    if (m_nSignal == 0) {
        const int signo = sigtimedwait(&set, nullptr, &wait);
        m_nSignal = signo > 0 ? signo : 0;
    }
    return m_nSignal;
}

void Interruption::release_in_child()
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

int Interruption::exit_status(int status)
{
    const int signo = signal();
    return signo ? 128 + signo : status;
}

} // namespace cli
