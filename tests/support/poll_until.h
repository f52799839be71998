// Waiting for what another process does: asking again and again until it
// is so, or the time is up.
#pragma once

#include <chrono>
#include <thread>

// True as soon as done() is; false when it is not by the deadline.
template <typename Done>
bool poll_until(Done done, std::chrono::milliseconds timeout,
                std::chrono::milliseconds interval = std::chrono::milliseconds(50))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(interval);
    }
    return true;
}
