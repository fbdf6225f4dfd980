/*
 * Checks the device list and fills in the run's values before building the Set As Default work.
 * The target type is dropped unless the first device is a camera. A recorder-family device
 * anywhere in the list requires a keep-network answer, and on No with the tool installed, the tool
 * must open.
 */
#include "batch/default_plan.h"

#include <algorithm>

#include "features/hand_over.h"

bool HoldsRecorderFamily(const std::vector<DeviceRecord>& devices)
{
    return std::any_of(devices.begin(), devices.end(),
                       [](const DeviceRecord& device) { return device.modelCode == kModelCodeRecorderFamily; });
}

JobPlan<DefaultWork> PlanDefault(const std::vector<DeviceRecord>& devices, DefaultJobValues values, DeviceHttp& http,
                                 DefaultEnvironment& environment)
{
    using Plan = JobPlan<DefaultWork>;
    if (devices.empty())
        return Plan::Refused(RefusalKind::kBadInput, "no devices");
    if (!IsCameraKind(devices.front().deviceKind))
        values.targetType = 0;
    // Reset first so that a caller's value never reaches the work; only the environment's answer
    // counts.
    values.keepNetwork.reset();
    if (HoldsRecorderFamily(devices)) {
        values.keepNetwork = environment.KeepNetwork();
        if (!values.keepNetwork)
            return Plan::Refused(RefusalKind::kDeclined, "the list holds a recorder-family device, which asks \"To "
                                                         "keep network setting ?\"");
        values.toolInstalled = environment.ToolProgramExists();
        if (!*values.keepNetwork && values.toolInstalled) {
            values.tool = environment.OpenTool();
            if (!values.tool)
                return Plan::Refused(RefusalKind::kToolUnreachable);
        }
    }
    return {MakeDefaultWork(http, std::move(values)), std::nullopt};
}
