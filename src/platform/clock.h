#pragma once
// The one clock and sleeper every wait, time-out and timer period goes through, so that
// tests can run long waits in a moment and still check which wait happened.

#include <cstdint>
#include <stop_token>

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a steady clock; only differences mean anything.
    virtual int64_t NowMs() = 0;
    virtual void SleepMs(int64_t ms) = 0;
    // Seconds since 1970-01-01 UTC.
    virtual int64_t WallSeconds() = 0;
    // Milliseconds since 1970-01-01 UTC; clocks without a finer wall time give whole seconds.
    virtual int64_t WallMs() { return WallSeconds() * 1000; }
};

// The real clock of the process.
Clock& SystemClock();

// Sleeps ms on clock in short slices, ending early once stop is requested; true when the
// whole time passed. A stop is seen within kStoppableSliceMs.
constexpr int64_t kStoppableSliceMs = 20;
bool SleepUnlessStopped(Clock& clock, int64_t ms, const std::stop_token& stop);
