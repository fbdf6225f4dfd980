// A control library that lacks NetUpgrade, for the tool's test of a missing function: the
// other seven answer as a device that takes every login and command would, with the MAC of
// the tests' first device.
#include <cstring>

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

int32_t NetGetConfig(uint32_t, uint32_t command, void* block, uint32_t size, uint32_t* returned)
{
    *returned = 0;
    if (command != HARLAN_CMD_GET_NETWORK || size < HARLAN_NETWORK_BLOCK_BYTES)
        return HARLAN_OK;
    static const unsigned char kMac[6] = {0x0a, 0x7a, 0x13, 0x50, 0x00, 0x01};
    std::memset(block, 0, HARLAN_NETWORK_BLOCK_BYTES);
    std::memcpy(static_cast<unsigned char*>(block) + 22, kMac, sizeof kMac);
    *returned = HARLAN_NETWORK_BLOCK_BYTES;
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
