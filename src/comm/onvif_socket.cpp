/*
 * Sends ONVIF device-service SOAP requests to one target and turns each reply into an Outcome.
 * SetTarget resolves the host once into m_serviceHost and m_urlHost. Each operation builds an
 * envelope, with a security header when a password is set, and hands it to Exchange. Exchange
 * posts it, records LastResult and the judged outcome, and counts consecutive transport failures
 * in m_failCount. Once that count passes kMaxTransportFailures, every operation returns at once.
 * BuildSecurityHeader calls GetSystemDateAndTime the first time it needs a time base, and
 * GetSystemDateAndTime may call BuildSecurityHeader back. A nonzero m_timeBase during that inner
 * call ends the recursion.
 */
#include "comm/onvif_socket.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "comm/base64.h"
#include "comm/curl_session.h"
#include "comm/https_kinds.h"
#include "comm/message_pump.h"
#include "comm/onvif_envelope.h"
#include "comm/onvif_security.h"
#include "comm/reply_text.h"
#include "comm/resolve_host.h"
#include "comm/soap_post.h"
#include "comm/text_copy.h"
#include "platform/time_zone.h"

namespace {

constexpr int64_t kLatestCreatedSeconds = 253402300799;  // 9999-12-31T23:59:59Z
// Base64 of the 16-byte nonce is 24 characters, so 32 bytes hold it with its terminator.
constexpr size_t kNonceTextSize = 32;
constexpr int64_t kMsPerSecond = 1000;

// Kinds that get kSlowDeviceRequestDelayMs before GetNetworkProtocols instead of the default
// delay.
bool IsSlowDeviceKind(int32_t kind)
{
    return kind == 10001 || kind == 9958 || kind == 9959;
}

// The device clocks worth trusting; anything else falls back to the computer's clock.
bool PlausibleDeviceClock(const BrokenDownUtc& utc)
{
    // Each field is only checked against its own range. Day is tested against 1..31 and not
    // against the month's length, so a 31st of February passes.
    return utc.year >= 70 && utc.year <= 140 && utc.month >= 0 && utc.month <= 11 && utc.day >= 1 && utc.day <= 31 &&
           utc.hour >= 0 && utc.hour <= 23 && utc.minute >= 0 && utc.minute <= 59 && utc.second >= 0 &&
           utc.second <= 59;
}

constexpr int kHttpUnauthorized = 401;

// Case-insensitive substring match on code or subcode, so "ter:NotAuthorized" matches
// "NotAuthorized" whatever its prefix.
bool NameHasAny(const SoapFault& fault, std::initializer_list<std::string_view> words)
{
    for (const std::string_view word : words) {
        if (ContainsNoCase(fault.code, word) || ContainsNoCase(fault.subcode, word))
            return true;
    }
    return false;
}

// "HTTP 400, ter:NotAuthorized": the status and the most specific fault code, as the device
// sent them, so that a user can tell one device's refusal from another's.
Outcome FaultOutcome(const SoapFault& fault, int httpStatus, const char* operation)
{
    std::string detail =
        "HTTP " + std::to_string(httpStatus) + ", " + (fault.Name().empty() ? "SOAP Fault" : fault.Name());
    // Authentication words are tested first, so a fault naming both kinds counts as a refused
    // login. The fault's reason text is appended only for kDeviceFault.
    if (NameHasAny(fault, {"NotAuthorized", "FailedAuthentication", "InvalidSecurity", "FailedCheck"}))
        return Failure(OutcomeCode::kAuthenticationFailed, detail);
    if (NameHasAny(fault, {"NotSupported"}))
        return FailureAbout(OutcomeCode::kNotSupported, operation, detail);
    if (!fault.reason.empty())
        detail += ": " + fault.reason;
    return Failure(OutcomeCode::kDeviceFault, detail);
}

}  // namespace

// One reply buffer of kOnvifReplySize is allocated here and reused by every exchange; ReplyText
// reads it.
COnvifSocket::COnvifSocket(Clock& clock) : m_clock(clock), m_reply(std::make_unique<char[]>(kOnvifReplySize))
{
}

COnvifSocket::~COnvifSocket() = default;

bool COnvifSocket::SetTarget(const OnvifTarget* target)
{
    // Set before the checks, so it stays 1 even when the target is rejected.
    m_targetSet = 1;
    if (target == nullptr || target->host.empty())
        return false;
    m_target = *target;
    // The copied credentials are terminated at their last byte, so later C-string use stops inside
    // the arrays even if the caller filled them completely.
    m_target.user[sizeof m_target.user - 1] = '\0';
    m_target.password[sizeof m_target.password - 1] = '\0';
    // Nothing here lowers the delay again, so once raised it stays for later targets of this
    // object.
    if (IsSlowDeviceKind(target->deviceKind))
        m_requestDelayMs = kSlowDeviceRequestDelayMs;
    char numeric[kResolvedTextSize] = {};
    // The name is resolved only here; requests then connect to the numeric text.
    if (!ResolveHost(m_target.host.c_str(), m_target.onvifPort, numeric, nullptr))
        return false;
    CopyTextCut(m_serviceHost, numeric);
    // Numeric IPv4 text always contains a dot, so text without one is IPv6 and is bracketed for
    // URLs: "fe80::1" becomes "[fe80::1]".
    if (std::strchr(m_serviceHost, '.') == nullptr)
        std::snprintf(m_urlHost, sizeof m_urlHost, "[%s]", m_serviceHost);
    else
        CopyTextCut(m_urlHost, m_serviceHost);
    return true;
}

bool COnvifSocket::UseHttps() const
{
    return IsHttpsDeviceKind(m_target.deviceKind);
}

std::string COnvifSocket::ServiceUrl() const
{
    const bool https = UseHttps();
    return std::string(https ? "https://" : "http://") + m_urlHost + ":" +
           std::to_string(https ? m_target.httpsPort : m_target.onvifPort) + kOnvifServicePath;
}

std::string_view COnvifSocket::ReplyText() const
{
    // strnlen is bounded by the buffer size, so a reply that filled the buffer without a
    // terminator is still read only within it.
    return std::string_view(m_reply.get(), strnlen(m_reply.get(), kOnvifReplySize));
}

std::optional<uint64_t> COnvifSocket::Exchange(const char* operation, const char* action, const std::string& body,
                                               const std::stop_token& stop)
{
    const bool https = UseHttps();
    SoapPostResult post;
    const uint64_t received = SoapPost(m_target.user, m_target.password, m_serviceHost,
                                       https ? m_target.httpsPort : m_target.onvifPort, ServiceUrl().c_str(), action,
                                       body.c_str(), m_reply.get(), kOnvifReplySize, stop, https, post, m_clock);
    m_lastResult = post.result;
    // JudgeReply reads m_reply, so it must run after SoapPost has written it.
    m_lastOutcome = JudgeReply(operation, post);
    // Only transport failures count toward m_failCount. A Fault or an HTTP error status still
    // resets the count to 0.
    if (post.result == static_cast<uint32_t>(kResultTransportFailure)) {
        ++m_failCount;
        return std::nullopt;
    }
    m_failCount = 0;
    return received;
}

// Some devices send their Faults with HTTP 200, so the body decides, not the status.
Outcome COnvifSocket::JudgeReply(const char* operation, const SoapPostResult& post) const
{
    // A transport failure keeps the transport's own outcome; the reply buffer is not judged.
    if (post.result == static_cast<uint32_t>(kResultTransportFailure))
        return post.outcome;
    // The body is checked before the status, so a 401 that carries a Fault gets the Fault's
    // classification.
    if (const auto fault = FindSoapFault(ReplyText()))
        return FaultOutcome(*fault, post.httpStatus, operation);
    if (post.httpStatus == kHttpUnauthorized)
        return Failure(OutcomeCode::kAuthenticationFailed, "HTTP " + std::to_string(post.httpStatus));
    return post.outcome;
}

bool COnvifSocket::GetSystemDateAndTime(const std::stop_token& stop)
{
    // With kMaxTransportFailures at 1, one failure still allows another attempt; a second
    // consecutive failure stops every later call.
    if (m_failCount > kMaxTransportFailures)
        return false;
    // Cleared so that a failed call leaves no earlier device time for BuildSecurityHeader's
    // plausibility check.
    m_values.deviceUtc = BrokenDownUtc{};
    m_lastResult = 0;
    auto received = Exchange(kGetSystemDateAndTimeOperation, kGetSystemDateAndTimeAction,
                             BuildEnvelope("", kGetSystemDateAndTimeElement), stop);
    if (!received)
        return false;
    if (m_lastResult != 0) {
        ++m_failCount;
        return false;
    }
    if (*received == 0)
        return false;
    const std::string_view reply = ReplyText();
    if (!FindSoapBody(reply) || !ContainsNoCase(reply, "GetSystemDateAndTimeResponse")) {
        // Some devices answer only an authenticated request; their clock being unknown,
        // the computer's own time stands in for it.
        m_timeBase = m_clock.WallSeconds();
        m_clockOffset = 0;
        std::string header;
        BuildSecurityHeader(header, stop);
        m_timeBase = 0;
        received = Exchange(kGetSystemDateAndTimeOperation, kGetSystemDateAndTimeAction,
                            BuildEnvelope(header, kGetSystemDateAndTimeElement), stop);
        if (!received)
            return false;
    }
    if (*received == 0 || m_lastResult != 0 || !m_lastOutcome.ok())
        return false;
    // This fills m_values, including deviceUtc, which BuildSecurityHeader then judges.
    ParseOnvifReply(ReplyText(), m_values);
    return true;
}

bool COnvifSocket::BuildSecurityHeader(std::string& out, const std::stop_token& stop)
{
    out.clear();
    // Without a password the header stays empty and the request is sent unauthenticated; that
    // still counts as success.
    if (m_target.password[0] == '\0')
        return true;
    // The device clock is asked only while m_timeBase is 0, so at most once per object after a
    // successful setup.
    if (m_timeBase == 0) {
        const bool answered = GetSystemDateAndTime(stop);
        const int64_t now = m_clock.WallSeconds();
        if (answered && PlausibleDeviceClock(m_values.deviceUtc)) {
            m_timeBase = SecondsFromUtc(m_values.deviceUtc);
            // Offset is the computer's seconds minus the device's. For example, computer at 1000
            // and device at 940 give an offset of 60, so Created is 60000 ms behind the computer's
            // clock.
            m_clockOffset = static_cast<int32_t>(now - m_timeBase);
        } else {
            m_timeBase = now;
            m_clockOffset = 0;
        }
    }
    const int64_t nowMs = m_clock.WallMs();
    int64_t createdMs = nowMs - static_cast<int64_t>(m_clockOffset) * kMsPerSecond;
    // A negative result or one past kLatestCreatedSeconds falls back to the computer's time, so
    // FormatCreated gets only representable times.
    if (createdMs < 0 || createdMs / kMsPerSecond > kLatestCreatedSeconds)
        createdMs = nowMs;
    const std::string createdText = FormatCreated(createdMs);
    const auto nonce = NextNonce();
    char nonceText[kNonceTextSize] = {};
    Base64Encode(nonce.data(), nonce.size(), nonceText, sizeof nonceText);
    const std::string digest = ComputePasswordDigest(m_target.password, nonceText, createdText.c_str());
    out = SecurityHeaderText(m_target.user, digest, nonceText, createdText);
    return true;
}

bool COnvifSocket::GetNetworkProtocols(const OnvifTarget* target)
{
    if (m_failCount > kMaxTransportFailures)
        return false;
    // A null target keeps the current one; a rejected target stops the call.
    if (target != nullptr && !SetTarget(target))
        return false;
    std::string header;
    // Built with an empty stop token, so the possible GetSystemDateAndTime round trip here cannot
    // be cancelled.
    BuildSecurityHeader(header, {});
    const std::string body = BuildEnvelope(header, kGetNetworkProtocolsElement);
    m_reply[0] = '\0';
    m_lastResult = 0;
    WaitStep(m_clock, m_requestDelayMs, m_pumpWhileDelaying);
    const auto received = Exchange(kGetNetworkProtocolsOperation, kGetNetworkProtocolsAction, body, {});
    if (!received || *received == 0 || m_lastResult != 0 || !m_lastOutcome.ok())
        return false;
    ParseOnvifReply(ReplyText(), m_values);
    return true;
}

void COnvifSocket::SetSystemDateAndTime(const OnvifTarget* target)
{
    // Unlike GetNetworkProtocols, a null target fails here, because SetTarget rejects it.
    if (m_failCount > kMaxTransportFailures || !SetTarget(target))
        return;
    const bool daylightSavings = LocalTimeObservesDst(m_clock.WallSeconds());
    std::string header;
    BuildSecurityHeader(header, m_stop);
    // Read after the header is built, so the time sent follows any device round trip that the
    // header needed.
    const BrokenDownUtc utc = UtcFromSeconds(m_clock.WallSeconds());
    Exchange(kSetSystemDateAndTimeOperation, kSetSystemDateAndTimeAction,
             BuildEnvelope(header, SetSystemDateAndTimeElement(daylightSavings, utc)), m_stop);
}
