/*
 * Turns an Outcome into the user's text. ReasonOf maps each code to a text-table key with its
 * English default, plus a second form that names a subject where one exists. ReasonText takes the
 * subject form only when the outcome carries a subject and the code has that form, and puts the
 * subject in place of the first "%s"; otherwise it looks up the plain form. Both forms are looked
 * up in section TAVRIN. OutcomeText then adds the untranslated detail, and OutcomeTextUtf8
 * converts the whole line.
 */
#include "app/outcome_text.h"

#include <string_view>

#include "app/language_text.h"
#include "comm/utf8.h"

namespace {

// The key and English default of one outcome's text; LanguageText gives the default when the table
// has no value for the key.
struct Reason {
    std::string_view key;
    std::u16string_view englishDefault;
    // The form that names the outcome's subject at "%s"; empty keys for reasons without one.
    std::string_view subjectKey = {};
    std::u16string_view subjectDefault = {};
};

// kTransferFailed leaves the switch and takes the final return, which is also what any value
// without a case gets.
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
        return {"IDS_OUTCOME_TIMED_OUT", u"The device did not answer in time", "IDS_OUTCOME_TIMED_OUT_AFTER",
                u"The device did not answer within %s"};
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
    case OutcomeCode::kAuthenticationFailed:
        return {"IDS_OUTCOME_AUTHENTICATION_FAILED", u"Authentication failed"};
    case OutcomeCode::kNotSupported:
        return {"IDS_OUTCOME_NOT_SUPPORTED", u"The device does not support the request",
                "IDS_OUTCOME_NOT_SUPPORTED_OPERATION", u"The device does not support %s"};
    case OutcomeCode::kSkipped:
        // The detail says why; a skip must never read like a failure or like OK.
        return {"IDS_OUTCOME_SKIPPED", u"Nothing was sent to the device"};
    case OutcomeCode::kDeviceFault:
        return {"IDS_OUTCOME_DEVICE_FAULT", u"The device answered with a fault"};
    case OutcomeCode::kKeyChanged:
        return {"IDS_OUTCOME_KEY_CHANGED",
                u"The device's HTTPS key is not the one it showed before: another device may be answering "
                u"in its place, or it was given a new key"};
    case OutcomeCode::kOtherDevice:
        // Always with the MAC that answered as its subject.
        return {"IDS_OUTCOME_OTHER_DEVICE", u"another device (MAC %s) answers at this address",
                "IDS_OUTCOME_OTHER_DEVICE", u"another device (MAC %s) answers at this address"};
    case OutcomeCode::kTransferFailed:
        break;
    }
    return {"IDS_OUTCOME_TRANSFER_FAILED", u"The transfer failed"};
}

std::u16string ReasonText(const Outcome& outcome)
{
    const Reason reason = ReasonOf(outcome.code);
    // A subject on a code without a subject form, or a subject form with no subject, falls back to
    // the plain text, and no subject is shown.
    if (outcome.subject.empty() || reason.subjectKey.empty())
        return LanguageText("TAVRIN", reason.key, reason.englishDefault);
    std::u16string text = LanguageText("TAVRIN", reason.subjectKey, reason.subjectDefault);
    // Only the first "%s" is replaced, and a translation without one shows no subject: kTimedOut
    // with subject "30 s" reads "The device did not answer within 30 s".
    const size_t at = text.find(u"%s");
    if (at != std::u16string::npos)
        text.replace(at, 2, Utf8ToUtf16(outcome.subject));
    return text;
}

}  // namespace

std::u16string OutcomeText(const Outcome& outcome)
{
    std::u16string text = ReasonText(outcome);
    // The detail is converted from UTF-8 as it is and is never looked up in the table.
    if (!outcome.detail.empty())
        text += u" (" + Utf8ToUtf16(outcome.detail) + u")";
    return text;
}

std::string OutcomeTextUtf8(const Outcome& outcome)
{
    return Utf16ToUtf8(OutcomeText(outcome));
}
