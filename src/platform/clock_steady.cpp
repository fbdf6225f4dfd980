/*
 * Backs SystemClock with the standard library: steady_clock for NowMs and sleeps, system_clock for
 * wall time, with one shared instance built on first use.
 */
#include <chrono>
#include <thread>

#include "platform/clock.h"

namespace {

class SteadyClock final : public Clock {
public:
    int64_t NowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    void SleepMs(int64_t ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    int64_t WallSeconds() override
    {
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    }

    // Reads system_clock in milliseconds directly rather than the base's seconds times 1000, so
    // the sub-second part is kept.
    int64_t WallMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
};

}  // namespace

Clock& SystemClock()
{
    static SteadyClock clock;
    return clock;
}
