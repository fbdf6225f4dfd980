#pragma once
// Device kinds that the main window assigns when its HTTPS option is on: requests to them
// use HTTPS and any authentication method.

#include <cstdint>

inline bool IsHttpsDeviceKind(int32_t kind)
{
    return kind == 9956 || kind == 9957 || kind == 9983 || kind == 9984;
}
