/*
 * Checks a batch IP run's input and the user's consent in a fixed order, then builds the work.
 * PlanBatchIp refuses at the first failed check: an empty list, a bad value, a declined long name,
 * a missing account for tool devices, then a tool that cannot be opened. Every refusal comes
 * before any work exists. HeardOnByMac and AlsoHeardOnByMac turn scan maps keyed by MAC text into
 * the lookups that BatchIpSurroundings takes.
 */
#include "batch/batch_ip_plan.h"

#include <algorithm>

#include "discovery/store/device_row_text.h"

std::function<std::optional<HeardOn>(const DeviceRecord& device)> HeardOnByMac(std::map<std::string, HeardOn> heardOn)
{
    // The map is moved into the closure, so each lookup reads the closure's own copy. A device
    // whose MAC text is not a key gets nullopt, which means "unknown".
    return [map = std::move(heardOn)](const DeviceRecord& device) -> std::optional<HeardOn> {
        const auto found = map.find(MacText(device.mac));
        return found == map.end() ? std::nullopt : std::optional<HeardOn>(found->second);
    };
}

std::function<std::vector<HeardOn>(const DeviceRecord& device)>
AlsoHeardOnByMac(std::map<std::string, std::vector<HeardOn>> alsoHeardOn)
{
    return [map = std::move(alsoHeardOn)](const DeviceRecord& device) {
        const auto found = map.find(MacText(device.mac));
        // A MAC that is not found gives an empty list, which the job reads as no other interfaces.
        return found == map.end() ? std::vector<HeardOn>{} : found->second;
    };
}

JobPlan<BatchIpWork> PlanBatchIp(const std::vector<DeviceRecord>& devices, BatchIpValues values,
                                 BatchIpSurroundings surroundings, BatchIpEnvironment& environment)
{
    using Plan = JobPlan<BatchIpWork>;
    if (devices.empty())
        return Plan::Refused(RefusalKind::kBadInput, "no devices");
    if (const auto problem = BatchIpInputProblem(values))
        return Plan::Refused(RefusalKind::kBadInput, *problem);
    // The long-name question is asked only after the values pass BatchIpInputProblem, so bad input
    // is refused without a prompt.
    if (BatchIpNameTooLong(values) && !environment.ConfirmLongName())
        return Plan::Refused(RefusalKind::kDeclined);
    if (BatchIpNeedsAuthentication(devices, values))
        return Plan::Refused(RefusalKind::kNeedsAuthentication);
    // The environment's answer replaces whatever toolInstalled the caller passed in.
    values.toolInstalled = environment.ToolProgramExists();
    const bool toolDevices = std::any_of(devices.begin(), devices.end(), [](const DeviceRecord& device) {
        return device.sourceKind == SourceKind::kTool;
    });
    // The tool is opened only when it is installed and a tool device is in the list. Otherwise
    // values.tool stays as the caller gave it.
    if (values.toolInstalled && toolDevices) {
        values.tool = environment.OpenTool();
        if (!values.tool)
            return Plan::Refused(RefusalKind::kToolUnreachable);
    }
    return {MakeBatchIpWork(std::move(surroundings), std::move(values)), std::nullopt};
}
