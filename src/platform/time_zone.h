#pragma once
// The computer's time zone.

#include <cstdint>

// Whether the local time zone observes daylight saving time at the given moment.
bool LocalTimeObservesDst(int64_t secondsSince1970);
