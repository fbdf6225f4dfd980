#pragma once
// The computer's time zone.

#include <cstdint>

// Whether the local time zone observes daylight saving time at the given moment.
bool LocalTimeObservesDst(int64_t secondsSince1970);

// The computer's wall-clock reading at a moment, as the clock-setting jobs send it.
struct LocalMoment {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Seconds east of UTC, daylight time included while it is in force.
    int32_t utcOffsetSeconds = 0;
};

// The moment in the system's zone (TZ, else /etc/localtime); UTC when the system cannot tell.
LocalMoment LocalMomentAt(int64_t secondsSince1970);
