#include "retry_delay.h"

#include <algorithm>

std::chrono::seconds RetryDelay::next()
{
    std::chrono::seconds delay = m_next;
    m_next = std::min(m_next * 2, kLongest);
    return delay;
}

void RetryDelay::reset()
{
    m_next = kFirst;
}
