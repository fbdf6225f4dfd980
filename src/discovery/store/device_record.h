#pragma once
// The one in-memory description of a discovered device. A plain fixed-size value, copied
// between threads and windows, never shared. Character arrays are zero-terminated and
// zero-filled (extendedText excepted: it is kept as the device sent it).

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Bits of DeviceRecord::flags.
namespace RecordFlag {
constexpr uint32_t kValid = 0x1;
constexpr uint32_t kNameFromUtf8Element = 0x2;
constexpr uint32_t kNameUtf16Bom = 0x4;
constexpr uint32_t kNameUtf8Bom = 0x8;
constexpr uint32_t kNameAnsi = 0x10;
constexpr uint32_t kHasExtended = 0x40;
constexpr uint32_t kModel362 = 0x4000;
}  // namespace RecordFlag

// Values of DeviceRecord::sourceKind.
namespace SourceKind {
constexpr uint16_t kUdpReply = 1;
constexpr uint16_t kOnvif = 3;
constexpr uint16_t kTool = 4;
}  // namespace SourceKind

// Values of DeviceRecord::ipVersion.
constexpr uint32_t kIpVersion4 = 0;
constexpr uint32_t kIpVersion6 = 1;

// Model codes that discovery paths other than the UDP reply put into records.
constexpr uint16_t kModelCodeRecorderFamily = 9986;
constexpr uint16_t kModelCodeOtherOnvif = 10001;
constexpr uint16_t kModelCodeTwoStream = 362;
constexpr uint32_t kDeviceKindTwoStream = 29998;

// The anonymous struct inside the address union is a GNU extension that both compilers
// support; it keeps the IPv4 fields addressable by their own names.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wnested-anon-types"
#pragma clang diagnostic ignored "-Wgnu-anonymous-struct"
#endif

struct DeviceRecord {
    uint32_t flags;
    char name[40];             // UTF-8, at most 39 bytes
    char firmwareVersion[32];  // ANSI code page, at most 31 bytes
    uint8_t mac[6];            // transmission order
    uint32_t ipVersion;        // kIpVersion4 or kIpVersion6
    // The IPv4 fields and four spare bytes share the storage of ipv6Address.
    union {
        uint8_t ipv6Address[16];
        __extension__ struct {
            uint8_t ipv4Address[4];  // first octet first
            uint8_t subnetMask[4];
            uint8_t gateway[4];
            uint8_t ipv4Spare[4];
        };
    };
    uint8_t networkMode[4];
    uint16_t httpPort;
    uint16_t udpToolPort;
    uint16_t httpPortAlt;
    uint16_t controlPort;
    uint16_t sourceKind;
    uint16_t modelCode;
    char pppoeAccount[32];   // ANSI code page
    char pppoePassword[32];  // ANSI code page
    uint8_t extendedTail[42];
    int64_t receivedAt;  // seconds since 1970-01-01 UTC, stamped when the list takes it in
    uint32_t deviceKind;
    uint8_t extendedText[48];
};

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

static_assert(std::is_trivially_copyable_v<DeviceRecord>);
static_assert(std::is_standard_layout_v<DeviceRecord>);
static_assert(offsetof(DeviceRecord, name) == 4);
static_assert(offsetof(DeviceRecord, firmwareVersion) == 44);
static_assert(offsetof(DeviceRecord, mac) == 76);
static_assert(offsetof(DeviceRecord, ipVersion) == 84);
static_assert(offsetof(DeviceRecord, ipv6Address) == 88);
static_assert(offsetof(DeviceRecord, ipv4Address) == 88);
static_assert(offsetof(DeviceRecord, subnetMask) == 92);
static_assert(offsetof(DeviceRecord, gateway) == 96);
static_assert(offsetof(DeviceRecord, networkMode) == 104);
static_assert(offsetof(DeviceRecord, httpPort) == 108);
static_assert(offsetof(DeviceRecord, sourceKind) == 116);
static_assert(offsetof(DeviceRecord, modelCode) == 118);
static_assert(offsetof(DeviceRecord, pppoeAccount) == 120);
static_assert(offsetof(DeviceRecord, pppoePassword) == 152);
static_assert(offsetof(DeviceRecord, extendedTail) == 184);
static_assert(offsetof(DeviceRecord, receivedAt) == 232);
static_assert(offsetof(DeviceRecord, deviceKind) == 240);
static_assert(offsetof(DeviceRecord, extendedText) == 244);
static_assert(sizeof(DeviceRecord) == 296);
