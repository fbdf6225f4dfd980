#pragma once
// Clocks for the transport tests. Workers may outlive a test by a few milliseconds, so the
// clocks are process-wide and never go away.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/clock.h"

// Time runs factor times faster than real time, for every thread that uses this clock: a
// 24-second limit passes in 24 / factor seconds while real sockets keep working.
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

    int64_t WallSeconds() override { return m_wallSeconds.load(); }

    void SetWallSeconds(int64_t seconds) { m_wallSeconds = seconds; }

private:
    const int64_t m_factor;
    const std::chrono::steady_clock::time_point m_origin;
    std::atomic<int64_t> m_wallSeconds{1714550400};  // 2024-05-01T08:00:00Z
};

// Twenty times faster than real time.
inline ScaledClock& FastClock()
{
    static ScaledClock clock(20);
    return clock;
}

// Real speed, with a wall clock the test sets.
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
