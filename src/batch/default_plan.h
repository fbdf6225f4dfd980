#pragma once
// The start of a Set As Default run, shared by the dialog and tavrin-cli default: the target
// type taken when the first device is a camera, "To keep network setting ?" answered
// whenever the list holds a recorder-family device (wherever it stands: a hard reset takes
// its network settings), the maintenance tool reached when the answer is No, then the work.

#include <vector>

#include "batch/default_job.h"
#include "batch/job_plan.h"

class DefaultEnvironment : public BatchToolAccess {
public:
    // "To keep network setting ?": true keeps them; nothing when the front end has no answer
    // (the run is refused).
    virtual std::optional<bool> KeepNetwork() = 0;
};

bool HoldsRecorderFamily(const std::vector<DeviceRecord>& devices);

// values.targetType is the front end's choice; it counts only when the first device is a
// camera. Refusals: kBadInput (no devices), kDeclined (keep-network unanswered),
// kToolUnreachable.
JobPlan<DefaultWork> PlanDefault(const std::vector<DeviceRecord>& devices, DefaultJobValues values, DeviceHttp& http,
                                 DefaultEnvironment& environment);
