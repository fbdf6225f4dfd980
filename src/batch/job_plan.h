#pragma once
// What every batch job's start has in common, whichever front end starts it: from the values
// and the devices to the work, or to a refusal that says why nothing was sent. The window
// answers a job's questions with message boxes, tavrin-cli with its options, tests with
// canned answers.

#include <memory>
#include <optional>
#include <string>

class ToolClient;

enum class RefusalKind {
    kBadInput,             // a value or the device list cannot be used; the message says which
    kOutOfRange,           // the addresses to hand out would pass the subnet's last one
    kDeclined,             // a question was answered No, or the front end had no answer
    kNeedsAuthentication,  // the maintenance tool's devices need the account sent
    kToolUnreachable,      // the maintenance tool's reports cannot be taken
};

struct JobRefusal {
    RefusalKind kind = RefusalKind::kBadInput;
    std::string message;
};

// The work to run, or why there is none.
template <typename Work> struct JobPlan {
    std::optional<Work> work;
    std::optional<JobRefusal> refusal;

    static JobPlan Refused(RefusalKind kind, std::string message = {})
    {
        return {std::nullopt, JobRefusal{kind, std::move(message)}};
    }
};

// How a job reaches the maintenance tool: the front end owns the channel the tool's reports
// come back on, so it also makes the client.
class BatchToolAccess {
public:
    virtual ~BatchToolAccess() = default;
    virtual bool ToolProgramExists() = 0;
    // Starts taking the tool's reports for the run and gives the client that sends its jobs;
    // null when the reports cannot be taken.
    virtual std::shared_ptr<ToolClient> OpenTool() = 0;
};
