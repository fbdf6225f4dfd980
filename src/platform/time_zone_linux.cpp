#include <ctime>

#include "platform/time_zone.h"

bool LocalTimeObservesDst(int64_t secondsSince1970)
{
    const time_t moment = static_cast<time_t>(secondsSince1970);
    tm local{};
    if (localtime_r(&moment, &local) == nullptr)
        return false;
    return local.tm_isdst > 0;
}
