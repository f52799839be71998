// How long to wait before the next attempt to connect: doubling from a
// second up to a minute, and back to a second after a success.
#ifndef SORAMI_MQTT_RETRY_DELAY_H
#define SORAMI_MQTT_RETRY_DELAY_H

#include <chrono>

class RetryDelay {
public:
    static constexpr std::chrono::seconds kFirst{1};
    static constexpr std::chrono::seconds kLongest{60};

    // The wait before the next attempt; each call doubles the one after.
    std::chrono::seconds next();
    void reset();

private:
    std::chrono::seconds m_next = kFirst;
};

#endif
