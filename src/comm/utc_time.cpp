/*
 * SecondsFromUtc and UtcFromSeconds convert between seconds since 1970 and a broken-down UTC time
 * whose year counts from 1900 and whose month counts from 0. Both go through day counts in
 * 400-year eras whose years start on 1 March, so a leap day always falls last in its shifted year.
 * Floor handling of negative values makes times before 1970 work as well.
 */
#include "comm/utc_time.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1-12).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // January and February are counted as months 11 and 12 of the previous year. 719468 is the day
    // count from 0000-03-01 to 1970-01-01.
    year -= month <= 2 ? 1 : 0;
    // The era rounds toward minus infinity, and each era holds 146097 days.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

int64_t SecondsFromUtc(const BrokenDownUtc& time)
{
    // Year 70, month 0, day 1 becomes DaysFromCivil(1970, 1, 1), which is 0.
    const int64_t days = DaysFromCivil(int64_t{time.year} + 1900, int64_t{time.month} + 1, time.day);
    return days * kSecondsPerDay + int64_t{time.hour} * 3600 + int64_t{time.minute} * 60 + time.second;
}

BrokenDownUtc UtcFromSeconds(int64_t secondsSince1970)
{
    int64_t days = secondsSince1970 / kSecondsPerDay;
    int64_t rest = secondsSince1970 % kSecondsPerDay;
    // -1 second gives days -1 and rest 86399, which is 23:59:59 on 31 December 1969.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // This is the year within the era, corrected for the leap days of the 4-, 100- and 400-year
    // cycles.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    // shifted values 0..9 are March to December, and 10 and 11 are January and February, which
    // belong to the next civil year.
    const int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    BrokenDownUtc time;
    time.second = static_cast<int>(rest % 60);
    time.minute = static_cast<int>(rest / 60 % 60);
    time.hour = static_cast<int>(rest / 3600);
    time.day = static_cast<int>(day);
    time.month = static_cast<int>(month - 1);
    time.year = static_cast<int>(year - 1900);
    return time;
}
