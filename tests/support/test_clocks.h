#pragma once
// The test clocks, in place of the system clock (platform/clock.h):
//   FakeClock    time moves only when someone sleeps on it, so waits are exact and instant;
//                for code that waits on one thread at a time.
//   ScaledClock  real time run `factor` times faster, the same for every thread that uses
//                it; for code whose threads must see one consistent time, and for real
//                sockets whose limits (24 s, 8 s) must pass in a moment.
// Workers may outlive a test by a few milliseconds, so the shared clocks below are
// process-wide and never go away.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/clock.h"

class FakeClock final : public Clock {
public:
    int64_t NowMs() override { return m_now; }
    void SleepMs(int64_t ms) override { m_now += ms; }
    int64_t WallSeconds() override { return 1700000000 + m_now / 1000; }
    int64_t WallMs() override { return 1700000000'000 + m_now; }

private:
    std::atomic<int64_t> m_now{0};
};

class ScaledClock final : public Clock {
public:
    explicit ScaledClock(int64_t factor) : m_factor(factor), m_origin(std::chrono::steady_clock::now()) {}

    int64_t NowMs() override
    {
        const auto real = std::chrono::steady_clock::now() - m_origin;
        return std::chrono::duration_cast<std::chrono::microseconds>(real).count() * m_factor / 1000;
    }

    void SleepMs(int64_t ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(ms * 1000 / m_factor));
    }

    // A fixed wall time, so that texts made from it can be checked.
    int64_t WallSeconds() override { return kWallSeconds; }
    int64_t WallMs() override { return kWallSeconds * 1000 + kWallMillis; }

    static constexpr int64_t kWallSeconds = 1714550400;  // 2024-05-01T08:00:00Z
    static constexpr int64_t kWallMillis = 250;          // within that second

private:
    const int64_t m_factor;
    const std::chrono::steady_clock::time_point m_origin;
};

// Twenty times faster than real time.
inline ScaledClock& FastClock()
{
    static ScaledClock clock(20);
    return clock;
}

// Real speed, with the fixed wall time.
inline ScaledClock& RealSpeedClock()
{
    static ScaledClock clock(1);
    return clock;
}

// Real milliseconds spent in a call.
template <typename Call> int64_t RealMs(Call call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}
