#pragma once
// The eight calls of the recorder family's control library as the tool uses them, behind an
// interface so that the tool's logic runs against a scripted library in tests. The real one is
// bound from libHarlanNetApi.so (harlan_binding.h).

#include <cstdint>

#include "app/tool_client.h"
#include "harlan/harlan_net_api.h"

// Statuses of the tool's own, beside the library's codes (docs/harlan-control-protocol.md).
constexpr uint32_t kStatusMacMismatch = 200;  // the device at the job's address has another MAC
constexpr uint32_t kStatusLibraryMissing = kToolStatusLibraryMissing;

class HarlanApi {
public:
    virtual ~HarlanApi() = default;
    virtual int32_t Init(HarlanEventCallback callback, uint32_t message, void* context) = 0;
    virtual int32_t Cleanup() = 0;
    virtual int32_t Login(const char* address, uint16_t port, const char* deviceName, const char* user,
                          const char* password, uint32_t sessionCounter, uint32_t* handle) = 0;
    virtual int32_t Logout(uint32_t handle) = 0;
    virtual int32_t Upgrade(uint32_t handle, uint32_t kind, const char* path) = 0;
    virtual int32_t GetConfig(uint32_t handle, uint32_t command, void* block, uint32_t size, uint32_t* returned) = 0;
    virtual int32_t SetConfig(uint32_t handle, uint32_t command, const void* block, uint32_t size) = 0;
    virtual int32_t SearchDevices(uint32_t timeLimitMs, HarlanSearchCallback callback) = 0;
};
