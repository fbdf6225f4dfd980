/*
 * Sleeps in slices of at most kStoppableSliceMs and recomputes what is left from the clock, so 50
 * ms sleeps 20, 20, then 10.
 */
#include <algorithm>

#include "platform/clock.h"

bool SleepUnlessStopped(Clock& clock, int64_t ms, const std::stop_token& stop)
{
    const int64_t end = clock.NowMs() + ms;
    for (int64_t left = ms; left > 0; left = end - clock.NowMs()) {
        if (stop.stop_requested())
            return false;
        clock.SleepMs(std::min(left, kStoppableSliceMs));
    }
    return !stop.stop_requested();
}
