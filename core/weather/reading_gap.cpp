#include "reading_gap.h"

namespace weather {

namespace {

long long minute_of(long long second)
{
    return second / 60 - (second % 60 < 0 ? 1 : 0);
}

} // namespace

long long minutes_missing(long long from, long long to)
{
    return minute_of(to) - minute_of(from) - 1;
}

} // namespace weather
