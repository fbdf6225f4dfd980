#pragma once
// libHarlanNetApi.so: the recorder family's device-control library, our own implementation.
// The maintenance tool binds these eight functions by name (the table of the tool's
// harlan_binding.h keeps the ordinals they have elsewhere). It talks to devices over the control protocol described in
// docs/harlan-control-protocol.md. Every call is bounded in time; results are 0 for success
// or one of the HARLAN_ERR codes below, which the tool passes on unchanged.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes.
enum {
    HARLAN_OK = 0,
    HARLAN_ERR_NOT_INITIALISED = 1,  // NetInit was not called, or NetCleanup was
    HARLAN_ERR_BAD_ARGUMENT = 2,
    HARLAN_ERR_CONNECT = 3,   // the control port refused, or the connection took too long
    HARLAN_ERR_TIMEOUT = 4,   // the device stopped answering
    HARLAN_ERR_PROTOCOL = 5,  // an answer that breaks the protocol, or the device closed
    HARLAN_ERR_LOGIN = 6,     // user name or password refused
    HARLAN_ERR_BAD_HANDLE = 7,
    HARLAN_ERR_REFUSED = 8,   // the device refused the command or its block
    HARLAN_ERR_FILE = 9,      // the firmware file cannot be read, or is too large
    HARLAN_ERR_UPGRADE = 10,  // the device reported that the upgrade failed
    HARLAN_ERR_BUSY = 11,     // the session is upgrading, or too many sessions or searches
    HARLAN_ERR_BUFFER = 12,   // the block does not fit the caller's buffer
};

// Events (HarlanEventCallback's eventCode). data[0] is the session handle, data[1] a status,
// data[2] a percentage, data[3] zero.
enum {
    HARLAN_EVENT_UPGRADE_DONE = 0,      // the device finished the upgrade
    HARLAN_EVENT_UPGRADE_PROGRESS = 5,  // data[2] percent, as the device reports it
    HARLAN_EVENT_UPGRADE_FAILED = 6,    // data[1] the HARLAN_ERR code, data[2] the last percent
};
#define HARLAN_EVENT_DATA_COUNT 4

// Configuration commands of NetGetConfig and NetSetConfig.
enum {
    HARLAN_CMD_FACTORY_DEFAULT = 1,  // set only, without a block
    HARLAN_CMD_GET_NAME = 3,         // the 48-byte name block: the GBK name, zero-terminated, at its start
    HARLAN_CMD_SET_NAME = 4,
    HARLAN_CMD_GET_NETWORK = 21,  // the 280-byte network block (docs/harlan-control-protocol.md)
    HARLAN_CMD_SET_NETWORK = 22,
};
#define HARLAN_NAME_BLOCK_BYTES 48
#define HARLAN_NETWORK_BLOCK_BYTES 280

// Upgrade kinds.
enum {
    HARLAN_UPGRADE_FIRMWARE = 32,
    HARLAN_UPGRADE_WEB = 40,
};

// Called on a thread of the library; it must return quickly and must not call back into the
// library. message is NetInit's message number, passed back as it came.
typedef void (*HarlanEventCallback)(void* context, uint32_t message, uint32_t eventCode, const uint32_t* data,
                                    uint32_t dataCount);

// Called on the search's thread once per device found (index from 0, total devices), or once
// with total 0 and every pointer null when none answered. Texts are zero-terminated; name is
// GBK; the pointers are valid during the call only.
typedef void (*HarlanSearchCallback)(uint32_t index, const char* name, const char* address, const uint8_t* mac,
                                     uint16_t httpPort, uint16_t controlPort, const char* subnetMask,
                                     const char* gateway, uint32_t deviceType, const char* model, const char* serial,
                                     uint32_t channels, uint32_t total, const uint32_t* firmwareVersion);

#define HARLAN_API __attribute__((visibility("default")))

// Ordinal 1. The last three arguments are reserved (0).
HARLAN_API int32_t NetInit(HarlanEventCallback callback, uint32_t message, void* context, uint32_t reserved1,
                           uint32_t reserved2, uint32_t reserved3);
// Ordinal 2. Ends every session, upgrade and search, waiting for their threads (bounded).
HARLAN_API int32_t NetCleanup(void);
// Ordinal 4. Connects to address:port (dotted IPv4 text) and logs in; *handle is valid when 0
// is returned. The password never leaves the library: the device checks a proof made from it.
HARLAN_API int32_t NetLogin(const char* address, uint16_t port, const char* deviceName, const char* user,
                            const char* password, uint32_t sessionCounter, uint32_t* handle, uint32_t reserved);
// Ordinal 5. Ends the session, and its upgrade when one runs.
HARLAN_API int32_t NetLogout(uint32_t handle);
// Ordinal 7. Starts streaming the file; 0 means the device took the upgrade and it runs on,
// reporting by events for this handle.
HARLAN_API int32_t NetUpgrade(uint32_t handle, uint32_t kind, const char* path);
// Ordinal 8. Reads a block of at most size bytes into block; *returned is its size.
HARLAN_API int32_t NetGetConfig(uint32_t handle, uint32_t command, void* block, uint32_t size, uint32_t* returned);
// Ordinal 9. Writes a block, or runs a command without one (size 0).
HARLAN_API int32_t NetSetConfig(uint32_t handle, uint32_t command, const void* block, uint32_t size, uint32_t reserved);
// Ordinal 38. Starts a search of timeLimitMs (100 to 60000) and returns; the callback reports
// the devices when the time is up. One search at a time.
HARLAN_API int32_t NetSearchDevices(uint32_t timeLimitMs, HarlanSearchCallback callback);

#ifdef __cplusplus
}
#endif
