#pragma once
// The messages between the scanner (or any caller) and the maintenance tool morvel, and the
// three payload records they carry. On the wire every record is packed, its integers
// little-endian, its texts zero-terminated and zero-filled; the layouts are fixed below and
// checked at compile time. A text that does not fit its field with its terminator travels as
// an empty field, and a field that arrives without a terminator reads as an empty text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Message codes, the same in both directions.
// TOOL_SEARCH back: one ToolDeviceInfo per device, or a ToolResult (zero MAC, the status) when
// the search could not run at all; the sizes tell them apart.
inline constexpr uint32_t TOOL_SEARCH = 0x8001;       // to the tool: no payload; back: see above
inline constexpr uint32_t TOOL_SET_NETWORK = 0x8002;  // to the tool: ToolJob; back: ToolResult
inline constexpr uint32_t TOOL_SET_DEFAULT = 0x8003;
inline constexpr uint32_t TOOL_FW_UPDATE = 0x8004;

// The tool's window title, which callers look for.
inline constexpr char16_t kToolWindowTitle[] = u"Morvel";

bool IsToolJobCode(uint32_t code);

using Ipv4Octets = std::array<uint8_t, 4>;
using MacBytes = std::array<uint8_t, 6>;

struct ToolJob {
    Ipv4Octets deviceAddress{};  // first octet first
    uint16_t controlPort = 0;
    std::string userName;    // our ANSI code page
    std::string password;    // our ANSI code page
    std::string deviceName;  // GBK
    MacBytes mac{};
    Ipv4Octets newAddress{};   // all zero: unchanged
    uint16_t newHttpPort = 0;  // 0: unchanged
    Ipv4Octets newGateway{};
    Ipv4Octets newSubnetMask{};
    std::string newDeviceName;  // GBK; empty: unchanged
    std::string firmwarePath;   // the file system's own bytes
};

struct ToolResult {
    MacBytes mac{};
    uint32_t status = 0;  // 0 success, else the control library's or the tool's code
};

struct ToolDeviceInfo {
    std::string address;  // dotted IPv4 text
    uint16_t httpPort = 0;
    uint16_t controlPort = 0;
    std::string name;        // GBK
    std::string gateway;     // dotted text
    std::string subnetMask;  // dotted text
    MacBytes mac{};
    // Bits 20-23 major, 16-19 minor, 8-15 third part, 0-7 fourth part.
    uint32_t firmwareVersion = 0;
};

namespace tool_job_layout {
constexpr size_t kDeviceAddress = 0, kDeviceAddressBytes = 4;
constexpr size_t kControlPort = 4, kControlPortBytes = 2;
constexpr size_t kUserName = 6, kUserNameBytes = 32;
constexpr size_t kPassword = 38, kPasswordBytes = 32;
constexpr size_t kDeviceName = 70, kDeviceNameBytes = 32;
constexpr size_t kMac = 102, kMacBytes = 6;
constexpr size_t kNewAddress = 108, kNewAddressBytes = 4;
constexpr size_t kNewHttpPort = 112, kNewHttpPortBytes = 2;
constexpr size_t kNewGateway = 114, kNewGatewayBytes = 4;
constexpr size_t kNewSubnetMask = 118, kNewSubnetMaskBytes = 4;
constexpr size_t kNewDeviceName = 122, kNewDeviceNameBytes = 32;
constexpr size_t kFirmwarePath = 154, kFirmwarePathBytes = 260;
constexpr size_t kSize = 414;
static_assert(kControlPort == kDeviceAddress + kDeviceAddressBytes);
static_assert(kUserName == kControlPort + kControlPortBytes);
static_assert(kPassword == kUserName + kUserNameBytes);
static_assert(kDeviceName == kPassword + kPasswordBytes);
static_assert(kMac == kDeviceName + kDeviceNameBytes);
static_assert(kNewAddress == kMac + kMacBytes);
static_assert(kNewHttpPort == kNewAddress + kNewAddressBytes);
static_assert(kNewGateway == kNewHttpPort + kNewHttpPortBytes);
static_assert(kNewSubnetMask == kNewGateway + kNewGatewayBytes);
static_assert(kNewDeviceName == kNewSubnetMask + kNewSubnetMaskBytes);
static_assert(kFirmwarePath == kNewDeviceName + kNewDeviceNameBytes);
static_assert(kSize == kFirmwarePath + kFirmwarePathBytes);
}  // namespace tool_job_layout

namespace tool_result_layout {
constexpr size_t kMac = 0, kMacBytes = 6;
constexpr size_t kZero = 6, kZeroBytes = 2;
constexpr size_t kStatus = 8, kStatusBytes = 4;
constexpr size_t kSize = 12;
static_assert(kZero == kMac + kMacBytes);
static_assert(kStatus == kZero + kZeroBytes);
static_assert(kSize == kStatus + kStatusBytes);
}  // namespace tool_result_layout

namespace tool_device_info_layout {
constexpr size_t kAddress = 0, kAddressBytes = 16;
constexpr size_t kHttpPort = 16, kHttpPortBytes = 2;
constexpr size_t kControlPort = 18, kControlPortBytes = 2;
constexpr size_t kName = 20, kNameBytes = 32;
constexpr size_t kGateway = 52, kGatewayBytes = 16;
constexpr size_t kSubnetMask = 68, kSubnetMaskBytes = 16;
constexpr size_t kMac = 84, kMacBytes = 6;
constexpr size_t kZero = 90, kZeroBytes = 2;
constexpr size_t kFirmwareVersion = 92, kFirmwareVersionBytes = 4;
constexpr size_t kSize = 96;
static_assert(kHttpPort == kAddress + kAddressBytes);
static_assert(kControlPort == kHttpPort + kHttpPortBytes);
static_assert(kName == kControlPort + kControlPortBytes);
static_assert(kGateway == kName + kNameBytes);
static_assert(kSubnetMask == kGateway + kGatewayBytes);
static_assert(kMac == kSubnetMask + kSubnetMaskBytes);
static_assert(kZero == kMac + kMacBytes);
static_assert(kFirmwareVersion == kZero + kZeroBytes);
static_assert(kSize == kFirmwareVersion + kFirmwareVersionBytes);
}  // namespace tool_device_info_layout

std::array<uint8_t, tool_job_layout::kSize> EncodeToolJob(const ToolJob& job);
std::array<uint8_t, tool_result_layout::kSize> EncodeToolResult(const ToolResult& result);
std::array<uint8_t, tool_device_info_layout::kSize> EncodeToolDeviceInfo(const ToolDeviceInfo& info);

// Nothing unless the payload has exactly the record's size.
std::optional<ToolJob> DecodeToolJob(std::span<const uint8_t> payload);
std::optional<ToolResult> DecodeToolResult(std::span<const uint8_t> payload);
std::optional<ToolDeviceInfo> DecodeToolDeviceInfo(std::span<const uint8_t> payload);

// "%d.%d.%d.%d" of (v >> 20) & 15, (v >> 16) & 15, (v >> 8) & 255, v & 255.
std::string FirmwareTextFromVersion(uint32_t version);
