/*
 * Turns a device reply into an Outcome by its HTTP status.
 */
#include "batch/device_reply_judge.h"

namespace {

constexpr int kUnauthorized = 401;

}  // namespace

Outcome JudgeHttpStatus(const DeviceReply& reply, const std::string& host, uint16_t port)
{
    if (!reply.outcome.ok())
        return reply.outcome;
    const std::string endpoint = EndpointText(host, port);
    if (reply.status == kUnauthorized)
        return Failure(OutcomeCode::kAuthenticationFailed, endpoint);
    // Any status outside 200..299 fails, e.g. 302 gives "HTTP 302 from host:port"; a 401 was
    // already handled above.
    if (reply.status < 200 || reply.status > 299)
        return Failure(OutcomeCode::kHttpStatus, "HTTP " + std::to_string(reply.status) + " from " + endpoint);
    return {};
}
