// The one number callers compare after a transfer.
#include <string_view>

#include "comm/curl_session.h"
#include "comm/reply_text.h"

namespace {

constexpr int kLargestSuccessStatus = 206;

uint32_t StatusResult(int status)
{
    return static_cast<uint32_t>(status) + kResultHttpStatusBit;
}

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
    if (!hasText)
        return kResultTransportFailure;
    const int status = StatusFromReplyText(text != nullptr ? text : "");
    if (status > kLargestSuccessStatus)
        return StatusResult(status);
    if (status != 0)
        return kResultSuccess;
    return unrecognised;
}

}  // namespace

uint32_t CurlSession::Result() const
{
    const char* text = ReplyText();
    const bool hasText = m_outText != nullptr || m_reply != nullptr;
    switch (m_lastCode) {
    case CURLE_OK:
        if (m_responseCode <= kLargestSuccessStatus)
            return kResultSuccess;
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
