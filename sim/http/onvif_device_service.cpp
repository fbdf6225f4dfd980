/*
 * Answers ONVIF device-service SOAP requests for one simulated device. Handle finds the operation,
 * takes the device clock as real time plus a stored offset and copies any UsernameToken details
 * into the outcome. It then either refuses the request or passes it to Answer. Refusals and bad
 * arguments become SOAP 1.2 Faults, built by Fault inside the same envelope as replies. The clock
 * offset and the remembered Nonce and Created pairs are shared across calls under one mutex, and a
 * valid SetSystemDateAndTime is the only path that changes the offset.
 */
#include "sim/http/onvif_device_service.h"

#include <ctime>

#include "sim/http/ws_username_token.h"

namespace {

constexpr const char* kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
    "xmlns:ter=\"http://www.onvif.org/ver10/error\"><SOAP-ENV:Body>";
constexpr const char* kEnvelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
constexpr int kSenderFaultStatus = 400;
constexpr int kReceiverFaultStatus = 500;
constexpr const char* kOperations[] = {"GetSystemDateAndTime", "SetSystemDateAndTime", "GetNetworkProtocols"};

std::string Wrap(const std::string& content)
{
    return kEnvelopeStart + content + kEnvelopeEnd;
}

// receiver picks the Receiver or Sender fault code; subcode and reason are inserted as given.
std::string Fault(bool receiver, const char* subcode, const char* reason)
{
    return Wrap(std::string("<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>") +
                (receiver ? "SOAP-ENV:Receiver" : "SOAP-ENV:Sender") +
                "</SOAP-ENV:Value>"
                "<SOAP-ENV:Subcode><SOAP-ENV:Value>" +
                subcode +
                "</SOAP-ENV:Value></SOAP-ENV:Subcode></SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text "
                "xml:lang=\"en\">" +
                reason + "</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>");
}

// The operation is the first element of the Body.
std::string OperationOf(const std::string& envelope)
{
    // Searches only from the first occurrence of Body onward. Names are tried in kOperations
    // order, so when several appear the earliest in that list wins, not the earliest in the text.
    const size_t body = envelope.find("Body");
    if (body == std::string::npos)
        return "";
    for (const char* name : kOperations) {
        if (SoapElementText(std::string_view(envelope).substr(body), name))
            return name;
    }
    return "";
}

std::string DateAndTime(int64_t seconds)
{
    const time_t moment = static_cast<time_t>(seconds);
    tm utc{};
    gmtime_r(&moment, &utc);
    // Numbers are written without zero padding, so minute 5 appears as 5.
    const auto n = [](int value) { return std::to_string(value); };
    const std::string time = "<tt:Time><tt:Hour>" + n(utc.tm_hour) + "</tt:Hour><tt:Minute>" + n(utc.tm_min) +
                             "</tt:Minute><tt:Second>" + n(utc.tm_sec) + "</tt:Second></tt:Time>";
    const std::string date = "<tt:Date><tt:Year>" + n(utc.tm_year + 1900) + "</tt:Year><tt:Month>" + n(utc.tm_mon + 1) +
                             "</tt:Month><tt:Day>" + n(utc.tm_mday) + "</tt:Day></tt:Date>";
    // The time zone is fixed at UTC0, so the local date and time repeat the UTC ones.
    return Wrap("<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>Manual</tt:DateTimeType>"
                "<tt:DaylightSavings>false</tt:DaylightSavings><tt:TimeZone><tt:TZ>UTC0</tt:TZ></tt:TimeZone>"
                "<tt:UTCDateTime>" +
                time + date + "</tt:UTCDateTime><tt:LocalDateTime>" + time + date +
                "</tt:LocalDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>");
}

std::optional<int> Field(const std::string& envelope, const char* name, int low, int high)
{
    const auto text = SoapElementText(envelope, name);
    // Only one to four ASCII digits are accepted, so stoi sees no sign and cannot overflow. For
    // example, 0012 reads as 12 and 12345 is rejected.
    if (!text || text->empty() || text->size() > 4 || text->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::stoi(*text);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// The UTCDateTime of a SetSystemDateAndTime request, as seconds since 1970.
std::optional<int64_t> RequestedUtc(const std::string& envelope)
{
    const size_t at = envelope.find("UTCDateTime");
    if (at == std::string::npos)
        return std::nullopt;
    // Fields are looked up from the first UTCDateTime onward, so a Year or Hour placed before it
    // is not read.
    const std::string part = envelope.substr(at);
    // Second allows 60 for a leap second, which timegm folds into the next minute.
    const auto year = Field(part, "Year", 1970, 9999), month = Field(part, "Month", 1, 12),
               day = Field(part, "Day", 1, 31), hour = Field(part, "Hour", 0, 23),
               minute = Field(part, "Minute", 0, 59), second = Field(part, "Second", 0, 60);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    tm utc{};
    utc.tm_year = *year - 1900;
    utc.tm_mon = *month - 1;
    utc.tm_mday = *day;
    utc.tm_hour = *hour;
    utc.tm_min = *minute;
    utc.tm_sec = *second;
    // timegm reads the fields as UTC and normalises combinations such as day 31 of a shorter month
    // into the following month.
    return static_cast<int64_t>(timegm(&utc));
}

std::string Protocol(const char* name, uint16_t port)
{
    // A port of 0 leaves the protocol out of the list.
    if (port == 0)
        return "";
    return std::string("<tds:NetworkProtocols><tt:Name>") + name + "</tt:Name><tt:Enabled>true</tt:Enabled><tt:Port>" +
           std::to_string(port) + "</tt:Port></tds:NetworkProtocols>";
}

}  // namespace

OnvifDeviceService::OnvifDeviceService(const OnvifServiceSettings& settings)
    : m_settings(settings), m_clockOffset(settings.clockOffsetSeconds)
{
}

int64_t OnvifDeviceService::ClockOffset() const
{
    // Locked because Answer may change the offset while another request is handled.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_clockOffset;
}

OnvifOutcome OnvifDeviceService::Handle(const std::string& envelope, int64_t realSeconds)
{
    OnvifOutcome outcome;
    outcome.operation = OperationOf(envelope);
    // Device time is taken before any check, so the token's Created time is judged against the
    // simulated clock, not real time.
    outcome.deviceSeconds = realSeconds + ClockOffset();
    const auto token = FindUsernameToken(envelope);
    // Token details are recorded even when the operation needs no credentials or is later refused.
    outcome.security = token.has_value();
    if (token) {
        outcome.username = token->username;
        outcome.created = token->created;
        outcome.nonce = token->nonce;
    }
    // An unrecognised operation is refused as a Receiver fault, before any authentication.
    if (outcome.operation.empty())
        return Refuse(std::move(outcome), true, "ter:ActionNotSupported", "unsupported");
    // Credentials are needed unless none are configured, or for GetSystemDateAndTime when
    // dateTimeNeedsAuth is off.
    const bool open =
        !m_settings.credentials || (outcome.operation == "GetSystemDateAndTime" && !m_settings.dateTimeNeedsAuth);
    if (!open) {
        const TokenCheck check =
            CheckUsernameToken(token, m_settings.credentials->user, m_settings.credentials->password,
                               outcome.deviceSeconds, m_settings.skewSeconds);
        if (check != TokenCheck::Valid)
            return Refuse(std::move(outcome), false, "ter:NotAuthorized", TokenCheckText(check));
        // The replay check runs only after the token passes, so a rejected token is never
        // remembered.
        if (m_settings.rejectReplayedNonce && SeenBefore(token->nonce, token->created))
            return Refuse(std::move(outcome), false, "ter:NotAuthorized", "replayed-nonce");
    }
    // Operations switched off in settings are refused only after authentication, so an
    // unauthenticated client sees NotAuthorized for them.
    for (const std::string& lacking : m_settings.unsupported) {
        if (lacking == outcome.operation)
            return Refuse(std::move(outcome), true, "ter:ActionNotSupported", "unsupported");
    }
    return Answer(envelope, realSeconds, std::move(outcome));
}

OnvifOutcome OnvifDeviceService::Refuse(OnvifOutcome outcome, bool receiver, const char* subcode,
                                        const char* result) const
{
    // A configured faultStatus overrides both defaults: 500 for Receiver faults and 400 for Sender
    // faults.
    outcome.status = m_settings.faultStatus.value_or(receiver ? kReceiverFaultStatus : kSenderFaultStatus);
    outcome.result = result;
    outcome.body =
        Fault(receiver, subcode, receiver ? "The requested action is not supported" : "Sender not Authorized");
    return outcome;
}

bool OnvifDeviceService::SeenBefore(const std::string& nonce, const std::string& created)
{
    // The key joins Nonce and Created, so the same Nonce with a new Created counts as new.
    const std::string key = nonce + "|" + created;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_seenTokens.count(key) != 0)
        return true;
    m_seenTokens.insert(key);
    m_seenOrder.push_back(key);
    // Once more than kMaxRememberedTokens pairs are stored, the oldest is forgotten and would be
    // accepted again.
    if (m_seenOrder.size() > kMaxRememberedTokens) {
        m_seenTokens.erase(m_seenOrder.front());
        m_seenOrder.pop_front();
    }
    return false;
}

OnvifOutcome OnvifDeviceService::Answer(const std::string& envelope, int64_t realSeconds, OnvifOutcome outcome)
{
    const std::string& operation = outcome.operation;
    outcome.result = "answered";
    if (operation == "GetSystemDateAndTime") {
        outcome.body = DateAndTime(outcome.deviceSeconds);
    } else if (operation == "GetNetworkProtocols") {
        outcome.body =
            Wrap("<tds:GetNetworkProtocolsResponse>" + NetworkProtocols() + "</tds:GetNetworkProtocolsResponse>");
    } else if (const auto requested = RequestedUtc(envelope)) {
        std::lock_guard<std::mutex> guard(m_lock);
        // The clock is stored as an offset from real time so it keeps running. Real 1000 and
        // requested 4600 give an offset of 3600, and a request at real 1010 then sees 4610.
        // deviceSeconds in this outcome keeps the clock from before the change.
        m_clockOffset = *requested - realSeconds;
        outcome.newClockOffset = m_clockOffset;
        outcome.result = "clock-set";
        outcome.body = Wrap("<tds:SetSystemDateAndTimeResponse/>");
    } else {
        // A missing or out-of-range field counts as the sender's fault, answered with 400 unless
        // faultStatus is set.
        outcome.status = m_settings.faultStatus.value_or(kSenderFaultStatus);
        outcome.result = "bad-date-time";
        outcome.body = Fault(false, "ter:InvalidArgVal", "Invalid date and time");
    }
    return outcome;
}

bool IsOnvifOperation(const std::string& name)
{
    // Exact, case-sensitive match against the names in kOperations.
    for (const char* known : kOperations) {
        if (name == known)
            return true;
    }
    return false;
}

std::string OnvifDeviceService::NetworkProtocols() const
{
    // Protocols are listed in the order HTTP, HTTPS, RTSP; the result is an empty string when all
    // three ports are 0.
    return Protocol("HTTP", m_settings.httpPort) + Protocol("HTTPS", m_settings.httpsPort) +
           Protocol("RTSP", m_settings.rtspPort);
}
