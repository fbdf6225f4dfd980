#pragma once
// The start of a batch IP run, shared by the Batch IP Setting dialog and tavrin-cli batch-ip:
// the values checked, the long name confirmed, the account required for the maintenance
// tool's devices, the tool reached when one of them is in the list, then the work.

#include <map>
#include <string>
#include <vector>

#include "batch/batch_ip_job.h"
#include "batch/job_plan.h"

// What the start asks of its front end.
class BatchIpEnvironment : public BatchToolAccess {
public:
    // "The device name is too long, which may cause garbled characters." true sends it.
    virtual bool ConfirmLongName() = 0;
};

// Where the scan heard each device, looked up by the device's MAC text.
std::function<std::optional<HeardOn>(const DeviceRecord& device)> HeardOnByMac(std::map<std::string, HeardOn> heardOn);

// The other places each device was heard (by MAC), for BatchIpSurroundings::alsoHeardOn.
std::function<std::vector<HeardOn>(const DeviceRecord& device)>
AlsoHeardOnByMac(std::map<std::string, std::vector<HeardOn>> alsoHeardOn);

// Refusals: kBadInput (no devices, or BatchIpInputProblem's message), kDeclined (the long
// name), kNeedsAuthentication, kToolUnreachable. Nothing is sent before the work runs.
JobPlan<BatchIpWork> PlanBatchIp(const std::vector<DeviceRecord>& devices, BatchIpValues values,
                                 BatchIpSurroundings surroundings, BatchIpEnvironment& environment);
