// A control library that lacks NetUpgrade, for the tool's test of a missing function: the
// other seven answer as a device that takes every login and command would.
#include "harlan/harlan_net_api.h"

extern "C" {

int32_t NetInit(HarlanEventCallback, uint32_t, void*, uint32_t, uint32_t, uint32_t)
{
    return HARLAN_OK;
}

int32_t NetCleanup(void)
{
    return HARLAN_OK;
}

int32_t NetLogin(const char*, uint16_t, const char*, const char*, const char*, uint32_t, uint32_t* handle, uint32_t)
{
    *handle = 1;
    return HARLAN_OK;
}

int32_t NetLogout(uint32_t)
{
    return HARLAN_OK;
}

int32_t NetGetConfig(uint32_t, uint32_t, void*, uint32_t, uint32_t* returned)
{
    *returned = 0;
    return HARLAN_OK;
}

int32_t NetSetConfig(uint32_t, uint32_t, const void*, uint32_t, uint32_t)
{
    return HARLAN_OK;
}

int32_t NetSearchDevices(uint32_t, HarlanSearchCallback)
{
    return HARLAN_OK;
}

}  // extern "C"
