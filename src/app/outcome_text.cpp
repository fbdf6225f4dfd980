#include "app/outcome_text.h"

#include <string_view>

#include "app/language_text.h"
#include "comm/utf8.h"

namespace {

struct Reason {
    std::string_view key;
    std::u16string_view englishDefault;
};

Reason ReasonOf(OutcomeCode code)
{
    switch (code) {
    case OutcomeCode::kOk:
        return {"IDS_NETWORK_SUCCESS", u"OK"};
    case OutcomeCode::kCancelled:
        return {"IDS_OUTCOME_CANCELLED", u"Stopped before it ended"};
    case OutcomeCode::kInvalidInput:
        return {"IDS_OUTCOME_INVALID_INPUT", u"The request holds a value no device can take"};
    case OutcomeCode::kNotResolved:
        return {"IDS_OUTCOME_NOT_RESOLVED", u"The device's address could not be resolved"};
    case OutcomeCode::kSocketFailed:
        return {"IDS_OUTCOME_SOCKET_FAILED", u"No network socket could be opened"};
    case OutcomeCode::kBroadcastFailed:
        return {"IDS_OUTCOME_BROADCAST_FAILED", u"The network refused the broadcast"};
    case OutcomeCode::kBindFailed:
        return {"IDS_OUTCOME_BIND_FAILED", u"The local address could not be used"};
    case OutcomeCode::kConnectFailed:
        return {"IDS_OUTCOME_CONNECT_FAILED", u"The device could not be reached"};
    case OutcomeCode::kSendFailed:
        return {"IDS_OUTCOME_SEND_FAILED", u"The request could not be sent"};
    case OutcomeCode::kTimedOut:
        return {"IDS_OUTCOME_TIMED_OUT", u"The device did not answer in time"};
    case OutcomeCode::kNoReply:
        return {"IDS_OUTCOME_NO_REPLY", u"The device closed the connection without an answer"};
    case OutcomeCode::kReplyTooLarge:
        return {"IDS_OUTCOME_REPLY_TOO_LARGE", u"The device's answer was too long"};
    case OutcomeCode::kHttpStatus:
        return {"IDS_OUTCOME_HTTP_STATUS", u"The device refused the request"};
    case OutcomeCode::kRefused:
        return {"IDS_OUTCOME_REFUSED", u"The device did not take the request"};
    case OutcomeCode::kFileUnreadable:
        return {"IDS_OUTCOME_FILE_UNREADABLE", u"The file could not be read"};
    case OutcomeCode::kTransferFailed:
        break;
    }
    return {"IDS_OUTCOME_TRANSFER_FAILED", u"The transfer failed"};
}

}  // namespace

std::u16string OutcomeText(const Outcome& outcome)
{
    const Reason reason = ReasonOf(outcome.code);
    std::u16string text = LanguageText("TAVRIN", reason.key, reason.englishDefault);
    if (!outcome.detail.empty())
        text += u" (" + Utf8ToUtf16(outcome.detail) + u")";
    return text;
}

std::string OutcomeTextUtf8(const Outcome& outcome)
{
    return Utf16ToUtf8(OutcomeText(outcome));
}
