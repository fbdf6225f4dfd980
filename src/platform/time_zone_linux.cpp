/*
 * Converts seconds since 1970 through localtime_r, which honours TZ and is safe to call from
 * several threads.
 */
#include <ctime>

#include "platform/time_zone.h"

bool LocalTimeObservesDst(int64_t secondsSince1970)
{
    const time_t moment = static_cast<time_t>(secondsSince1970);
    tm local{};
    // A moment that cannot be converted counts as no daylight time.
    if (localtime_r(&moment, &local) == nullptr)
        return false;
    return local.tm_isdst > 0;
}

LocalMoment LocalMomentAt(int64_t secondsSince1970)
{
    const time_t moment = static_cast<time_t>(secondsSince1970);
    tm local{};
    // When the local conversion fails, gmtime_r gives UTC with offset 0; when both fail, the
    // defaults of LocalMoment come back.
    if (localtime_r(&moment, &local) == nullptr && gmtime_r(&moment, &local) == nullptr)
        return {};
    LocalMoment result;
    // tm_year counts from 1900 and tm_mon from 0.
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    // tm_gmtoff already holds the daylight shift when tm_isdst is set.
    result.utcOffsetSeconds = static_cast<int32_t>(local.tm_gmtoff);
    return result;
}
