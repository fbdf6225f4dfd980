#pragma once
// What the firmware job decides per device before it uploads: the request path, the
// transport, the recorder family's tool path, and its status texts.

#include <cstdint>
#include <string>

// The firmware kind list's item data.
enum class FirmwareKind : int { Camera = 0, Ai = 1, ConfigureParameter = 2 };

// The models whose dialog shows the firmware-kind list and the encrypted check box.
bool IsCameraModelCode(uint32_t modelCode);
bool ShowsFirmwareKinds(uint32_t firstModelCode);

// The request target by device kind, firmware kind and the encrypted flag (first match wins).
std::string FirmwareRequestPath(uint32_t deviceKind, FirmwareKind kind, bool encrypted);

// The HTTPS kinds go through libcurl; every other kind through our own socket upload.
bool FirmwareUsesCurl(uint32_t deviceKind);

// The recorder family's devices go through the maintenance tool (decided by the first device).
bool FirmwareUsesTool(uint32_t firstModelCode);

// "Network error N": the reasons an upload ends, numbered as the installers know them.
namespace FirmwareError {
constexpr int kFileOpen = 24;
constexpr int kFileEmpty = 25;
constexpr int kSocket = 26;
constexpr int kConnect = 27;
constexpr int kHead = 28;
constexpr int kPartHead = 29;
constexpr int kChunk = 30;
constexpr int kFileRead = 31;
constexpr int kTail = 32;  // also an empty file path
constexpr int kCurlNoOk = 33;
constexpr int kCurlNoReply = 34;
}  // namespace FirmwareError

std::string FirmwareNetworkErrorText(int error, bool traditionalChinese = false);
std::string FirmwareUpdatingText(const std::string& host, bool traditionalChinese = false);
std::string FirmwareProgressText(const std::string& host, long long percent);
std::string FirmwareWaitText(int round);
std::string FirmwareSummaryText(size_t succeeded, size_t failed, bool traditionalChinese = false);
