// The one number callers compare after a transfer, and the same with its reason.
#include <string>
#include <string_view>

#include "comm/curl_session.h"
#include "comm/reply_text.h"

namespace {

// Statuses up to 206 count as success and anything larger as a failure status, so 200 and 204
// succeed while 207 and 301 do not.
constexpr int kLargestSuccessStatus = 206;

// Adds kResultHttpStatusBit so the status sits apart from the plain kResult codes; for example,
// 404 becomes 0x100000 + 0x194 = 0x100194.
uint32_t StatusResult(int status)
{
    return static_cast<uint32_t>(status) + kResultHttpStatusBit;
}

// Matching ignores case. "Channel Off" is tested first, so a reply holding both phrases gives
// kResultChannelOff. A null or unmatched text gives kResultServiceUnavailable.
uint32_t ServiceUnavailableResult(const char* text)
{
    const std::string_view reply = text != nullptr ? text : "";
    if (ContainsNoCase(reply, "Channel Off"))
        return kResultChannelOff;
    if (ContainsNoCase(reply, "Video Loss") || ContainsNoCase(reply, "slave stream off"))
        return kResultVideoLoss;
    return kResultServiceUnavailable;
}

// A transfer cut short may still have brought a status line worth reporting.
uint32_t CutShortResult(const char* text, bool hasText, uint32_t unrecognised)
{
    // hasText only says the caller gave storage (an array or a GrowBuffer), not that bytes
    // arrived; without storage no status line can be read.
    if (!hasText)
        return kResultTransportFailure;
    // A status above 206 is reported even though the transfer was cut, so a 401 before an abort
    // gives StatusResult(401). A recognised status up to 206 counts as success, and 0 falls back
    // to the caller's code.
    const int status = StatusFromReplyText(text != nullptr ? text : "");
    if (status > kLargestSuccessStatus)
        return StatusResult(status);
    if (status != 0)
        return kResultSuccess;
    return unrecognised;
}

// "8 s", "2.5 s": how long a device had.
std::string SecondsText(int64_t ms)
{
    constexpr int64_t kMsPerTenth = 100;
    // Rounds to the nearest tenth of a second: 2549 ms gives (2549 + 50) / 100 = 25 tenths, and so
    // "2.5 s". 8000 ms gives 80 tenths, and a zero tenth is dropped, giving "8 s".
    const int64_t tenths = (ms + kMsPerTenth / 2) / kMsPerTenth;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0)
        text += "." + std::to_string(tenths % 10);
    return text + " s";
}

}  // namespace

uint32_t CurlSession::Result() const
{
    const char* text = ReplyText();
    const bool hasText = m_outText != nullptr || m_reply != nullptr;
    // Only a completed transfer, a watchdog abort and an empty reply are examined further; every
    // other libcurl code is a transport failure.
    switch (m_lastCode) {
    case CURLE_OK:
        if (m_responseCode <= kLargestSuccessStatus)
            return kResultSuccess;
        // A 503 with no reply storage skips the text check and becomes StatusResult(503).
        if (m_responseCode == 503 && hasText)
            return ServiceUnavailableResult(text);
        return StatusResult(m_responseCode);
    case CURLE_ABORTED_BY_CALLBACK:
        return CutShortResult(text, hasText, kResultAborted);
    case CURLE_GOT_NOTHING:
        return CutShortResult(text, hasText, kResultEmptyReply);
    default:
        return kResultTransportFailure;
    }
}

Outcome CurlSession::LastOutcome() const
{
    const std::string endpoint = EndpointText(m_url, m_port);
    switch (m_lastCode) {
    case CURLE_OK: {
        const uint32_t result = Result();
        if (result == kResultSuccess)
            return {};
        // Any non-success here reports the raw HTTP status, including a 503 that Result sorted
        // into channel-off or video loss.
        return Failure(OutcomeCode::kHttpStatus, "HTTP " + std::to_string(m_responseCode) + " from " + endpoint);
    }
    case CURLE_ABORTED_BY_CALLBACK:
        // Each case names the limit that fired, not the time elapsed; with a time-out of 8000 ms a
        // stall reports SecondsText(3 * 8000), which is "24 s".
        switch (m_abortReason) {
        case AbortReason::kNoAnswer:
            return FailureAbout(OutcomeCode::kTimedOut, SecondsText(m_timeoutMs), endpoint);
        case AbortReason::kStalled:
            return FailureAbout(OutcomeCode::kTimedOut, SecondsText(int64_t{kStallTimeouts} * m_timeoutMs),
                                endpoint + ", the answer stopped coming");
        case AbortReason::kTooSlow:
            return FailureAbout(OutcomeCode::kTimedOut, SecondsText(kSlowReplyWindowMs),
                                endpoint + ", the answer came too slowly");
        case AbortReason::kDeadline:
            return FailureAbout(OutcomeCode::kTimedOut, SecondsText(m_deadlineMs),
                                endpoint + ", the answer was incomplete");
        // A stop request, or an abort with no recorded reason, is reported as a cancellation.
        case AbortReason::kStop:
        case AbortReason::kNone:
            break;
        }
        return Failure(OutcomeCode::kCancelled);
    case CURLE_OPERATION_TIMEDOUT:
        // libcurl's own limits (connect, deadline, lowest speed) count in real time.
        return FailureAbout(OutcomeCode::kTimedOut, SecondsText(m_clock.NowMs() - m_transferStart), endpoint);
    case CURLE_COULDNT_RESOLVE_HOST:
        // A name that could not be resolved is reported with the URL as given, not with the
        // host-and-port endpoint.
        return Failure(OutcomeCode::kNotResolved, m_url);
    case CURLE_COULDNT_CONNECT:
        return Failure(OutcomeCode::kConnectFailed, endpoint);
    case CURLE_GOT_NOTHING:
        return Failure(OutcomeCode::kNoReply, endpoint);
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return Failure(OutcomeCode::kKeyChanged, endpoint);
    case CURLE_READ_ERROR:
    case CURLE_FILE_COULDNT_READ_FILE:
        return Failure(OutcomeCode::kFileUnreadable);
    default:
        // Every remaining code is described by libcurl's own message, followed by the endpoint.
        return Failure(OutcomeCode::kTransferFailed,
                       std::string(curl_easy_strerror(static_cast<CURLcode>(m_lastCode))) + " (" + endpoint + ")");
    }
}
