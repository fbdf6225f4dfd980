/*
 * Maps a model code to one of two SDDP CGIs and sends that request per device through
 * GuardAddressHolder, with the account as HTTP credentials; JudgeHttpStatus turns the reply into
 * the device's outcome. Models outside both families are skipped without any request, yet still
 * advance the progress count.
 */
#include "batch/sddp_switch_job.h"

#include "batch/address_holder.h"
#include "batch/device_reply_judge.h"
#include "discovery/store/device_row_text.h"

namespace {

constexpr uint32_t kSddpTimeoutMs = 5000;
constexpr size_t kSddpReplyBytes = 4096;

struct ModelRange {
    uint16_t first;
    uint16_t last;
};

// A model belongs to a table when any of its inclusive ranges holds it; the first hit ends the
// scan.
template <size_t N> bool InRanges(uint16_t model, const ModelRange (&ranges)[N])
{
    for (const ModelRange& range : ranges) {
        if (model >= range.first && model <= range.last)
            return true;
    }
    return false;
}

// The two tables share no model, so at most one of them matches any code.
constexpr ModelRange kApplyCgiModels[] = {{40, 48}, {58, 62}, {64, 69}, {79, 86}, {100, 299}, {400, 999}};
constexpr ModelRange kSddpSettingModels[] = {{37, 39}, {50, 57}, {71, 71}, {78, 78}, {87, 91}, {300, 399}};

}  // namespace

SddpRequest SddpRequestOf(uint16_t modelCode)
{
    if (InRanges(modelCode, kApplyCgiModels))
        return SddpRequest::ApplyCgi;
    // The apply.cgi table is tested first; kModelCodeTwoStream is kept out of the setting family
    // even when one of its ranges holds it. So 45 gives ApplyCgi, 71 gives SddpSetting and 70
    // gives None.
    if (modelCode != kModelCodeTwoStream && InRanges(modelCode, kSddpSettingModels))
        return SddpRequest::SddpSetting;
    return SddpRequest::None;
}

std::string SddpTarget(SddpRequest request, bool enable)
{
    const std::string value = enable ? "1" : "0";
    switch (request) {
    case SddpRequest::ApplyCgi:
        return "/apply.cgi?action=sddp_apply&Sddp_Flag=" + value;
    case SddpRequest::SddpSetting:
        return "/sddpsetting?CMD=set&SDDP=" + value;
    case SddpRequest::None:
        break;
    }
    // None has no target; SddpSwitchStep only asks for one when a family matched.
    return {};
}

std::string SddpProgressText(size_t processed, size_t total)
{
    return "Update process... " + std::to_string(processed) + "/" + std::to_string(total);
}

BatchStepWork SddpSwitchStep(DeviceHttp& http, BatchCredentials credentials, bool enable)
{
    return GuardAddressHolder(http, [&http, user = credentials.AnsiUser(), password = credentials.AnsiPassword(),
                                     enable](const DeviceRecord& device, BatchDeviceContext& context) {
        const SddpRequest kind = SddpRequestOf(device.modelCode);
        Outcome outcome = Skipped("this model takes no SDDP switch");
        if (kind != SddpRequest::None) {
            DeviceRequest request;
            request.host = AddressText(device);
            request.port = device.httpPort;
            request.target = SddpTarget(kind, enable);
            request.user = user;
            request.password = password;
            request.timeoutMs = kSddpTimeoutMs;
            request.replyLimit = kSddpReplyBytes;
            outcome = JudgeHttpStatus(http.Get(request, context.stop()), request.host, request.port);
        }
        // Progress comes after the request and counts from 1, so the line shows how many devices
        // are done, skipped ones included.
        context.Progress(SddpProgressText(context.index() + 1, context.total()));
        return DeviceStep::Done(outcome);
    });
}
