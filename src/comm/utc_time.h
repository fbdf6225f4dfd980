#pragma once
// Calendar time in UTC without the C library's time-zone state.

#include <cstdint>

// Broken-down time as the C library lays it out: month 0-11, year counted from 1900.
struct BrokenDownUtc {
    int second = 0;
    int minute = 0;
    int hour = 0;
    int day = 0;
    int month = 0;
    int year = 0;
};

int64_t SecondsFromUtc(const BrokenDownUtc& time);
BrokenDownUtc UtcFromSeconds(int64_t secondsSince1970);
