#pragma once
// What happened to a request or a step, with its reason: a code that callers branch on and a
// detail for the person reading it (the address, the HTTP status, the library's words). The
// transports make them, features and jobs pass them up, and the user's text for each code is
// made in one place: app/outcome_text.h.

#include <string>

enum class OutcomeCode {
    kOk,
    kCancelled,             // the owner's stop was requested
    kInvalidInput,          // a value no request could carry (a host text with control characters)
    kNotResolved,           // the host did not resolve
    kSocketFailed,          // no socket could be made
    kBroadcastFailed,       // the socket refused the broadcast option
    kBindFailed,            // the local address and port could not be bound
    kConnectFailed,         // the device refused or could not be reached
    kSendFailed,            // the request could not be sent whole
    kTimedOut,              // no complete reply within the time limit
    kNoReply,               // the device closed without a reply
    kReplyTooLarge,         // the reply passed its limit and was dropped
    kHttpStatus,            // the device answered with an HTTP failure status
    kRefused,               // the device answered, but not that it took the request
    kFileUnreadable,        // a file to upload could not be read
    kAuthenticationFailed,  // the device refused the user name or password
    kNotSupported,          // the device does not offer the operation (subject: its name)
    kDeviceFault,           // the device answered with a SOAP Fault of another kind
    kKeyChanged,            // a device's HTTPS key differs from the one pinned at first contact
    kOtherDevice,           // another device answers at the address (subject: its MAC)
    kSkipped,               // nothing was sent: the device takes no such request (detail: why)
    kTransferFailed,        // libcurl ended the transfer for another reason; the last code
};

struct Outcome {
    OutcomeCode code = OutcomeCode::kOk;
    std::string detail;
    // What the reason speaks of, for reasons that name something: the operation a device does
    // not support, the time a device had to answer ("8 s").
    std::string subject = {};

    bool ok() const { return code == OutcomeCode::kOk; }
};

inline Outcome Failure(OutcomeCode code, std::string detail = {})
{
    return Outcome{code, std::move(detail), {}};
}

// Neither success nor failure: the job has nothing to send to this device.
inline Outcome Skipped(std::string reason)
{
    return Outcome{OutcomeCode::kSkipped, std::move(reason), {}};
}

inline Outcome FailureAbout(OutcomeCode code, std::string subject, std::string detail = {})
{
    return Outcome{code, std::move(detail), std::move(subject)};
}

// "host:port", with brackets around an IPv6 host.
std::string EndpointText(const std::string& host, unsigned port);
