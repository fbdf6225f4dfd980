/*
 * Decides, per device, how a firmware file is sent and what the run shows. It tests the first
 * model code for the camera class, picks the request path from device kind, firmware kind and the
 * encrypted flag, and tells whether libcurl or the tool carries the upload. It also builds the
 * status and summary texts in English or Traditional Chinese. Every function here is pure and
 * keeps no state.
 */
#include "batch/firmware_paths.h"

#include <cstdio>

#include "discovery/sq610/model_codes.h"
#include "features/hand_over.h"

namespace {

constexpr uint32_t kExtraCameraModel = 9959;
constexpr uint32_t kWaitRoundSeconds = 2;
constexpr uint32_t kWaitShownSeconds = 100;

}  // namespace

bool IsCameraModelCode(uint32_t modelCode)
{
    return ModelClass(modelCode) == ModelClassCode::kIpCamera;
}

bool ShowsFirmwareKinds(uint32_t firstModelCode)
{
    // The first device's model decides this for the whole dialog; besides the IP-camera class, the
    // single code kExtraCameraModel also shows the list.
    return IsCameraModelCode(firstModelCode) || firstModelCode == kExtraCameraModel;
}

std::string FirmwareRequestPath(uint32_t deviceKind, FirmwareKind kind, bool encrypted)
{
    // Recorder kinds take "/firm_up" whatever the firmware kind or encrypted flag; for other
    // kinds, Ai with encrypted set gives "/maintenance?update.encrypt=plugin".
    if (IsRecorderKind(deviceKind))
        return "/firm_up";
    switch (kind) {
    case FirmwareKind::Ai:
        return encrypted ? "/maintenance?update.encrypt=plugin" : "/maintenance?update=plugin";
    case FirmwareKind::ConfigureParameter:
        return encrypted ? "/maintenance?configure.ssl.import=file" : "/maintenance?configure.import=file";
    // Camera falls through to the shared return below, as would any value outside the enum.
    case FirmwareKind::Camera:
        break;
    }
    return encrypted ? "/maintenance?update=encrypt" : "/upgrade.cgi?type=upfs";
}

bool FirmwareUsesCurl(uint32_t deviceKind)
{
    return deviceKind == 9956 || deviceKind == 9957 || deviceKind == 9983 || deviceKind == 9984;
}

bool FirmwareUsesTool(uint32_t firstModelCode)
{
    return firstModelCode == 9986;
}

std::string FirmwareNetworkErrorText(int error, bool traditionalChinese)
{
    return (traditionalChinese ? "網路錯誤 " : "Network error ") + std::to_string(error);
}

std::string FirmwareUpdatingText(const std::string& host, bool traditionalChinese)
{
    return host + (traditionalChinese ? "== 更新中..." : "== Updating...");
}

std::string FirmwareProgressText(const std::string& host, long long percent)
{
    char text[300];
    // %02lld pads to two digits, so 5 gives "05" and 100 gives "100"; the 300-byte buffer cuts a
    // longer host.
    std::snprintf(text, sizeof text, "%s : FW Update...%02lld", host.c_str(), percent);
    return text;
}

std::string FirmwareWaitText(int round)
{
    // Round 3 gives "Wait 6/100 seconds"; the total shown stays fixed at kWaitShownSeconds
    // whatever the round.
    return "Wait " + std::to_string(static_cast<uint32_t>(round) * kWaitRoundSeconds) + "/" +
           std::to_string(kWaitShownSeconds) + " seconds";
}

std::string FirmwareSummaryText(size_t succeeded, size_t failed, bool traditionalChinese)
{
    if (traditionalChinese)
        return "更新完成. 更新成功 " + std::to_string(succeeded) + " 部設備. 更新失敗 " + std::to_string(failed) +
               " 部設備";
    return "Update finished. success " + std::to_string(succeeded) + " devices. failed " + std::to_string(failed) +
           " devices";
}
