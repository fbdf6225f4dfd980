#pragma once
// The start of a ZEPH batch network run, shared by the ZEPH batch dialog and tavrin-cli
// zeph-ip. The values go into an XML document as they stand, so each must be an address
// before anything is sent: a quote in one would change the document. The addresses are
// planned as the batch IP job plans them: one given out once is never given again while
// the planner lives (the dialog's life), so a re-run from the Update Failed List passes
// over the addresses the earlier runs sent, whether their recorders answered or not.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_credentials.h"
#include "batch/batch_run.h"
#include "batch/job_plan.h"
#include "comm/device_http.h"

struct ZephNetworkInput {
    std::string startAddress;
    std::string mask;
    std::string gateway;
    std::string dns;
};

// The first value that cannot be sent, as a message: every value a dotted IPv4 address, the
// mask a valid one (leading ones, /1 to /30), the gateway on the start address's subnet.
std::optional<std::string> ZephNetworkInputProblem(const ZephNetworkInput& input);

class ZephNetworkPlanner {
public:
    ZephNetworkPlanner();

    // The run's step (one worker: the recorders in list order), or the refusal: kBadInput with
    // ZephNetworkInputProblem's message, kOutOfRange ("Beyond the limits...") when the
    // recorders' addresses, passing over those given before, would reach .254.
    JobPlan<BatchStepWork> Plan(DeviceHttp& http, const BatchCredentials& credentials, const ZephNetworkInput& input,
                                size_t recorders);
    // The addresses sent so far, in the order they went out.
    std::vector<std::string> GivenAddresses() const;

private:
    struct Given;
    std::shared_ptr<Given> m_given;
};
