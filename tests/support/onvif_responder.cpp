/*
 * Serves a scripted ONVIF device endpoint through a local HTTP server. Each POST is parsed for its
 * operation, security header, created time and user, checked against a digest computed
 * independently with OpenSSL, and recorded before any answer is sent. GetSystemDateAndTime needs
 * no credentials. Every other operation needs a valid digest, then faults if listed as unsupported
 * or gets its canned response.
 */
#include "support/onvif_responder.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <ctime>
#include <regex>

namespace {

constexpr const char* kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
    "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" "
    "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:tt=\"http://www.onvif.org/ver10/schema\">"
    "<SOAP-ENV:Body>";
constexpr const char* kEnvelopeEnd = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// Builds a SOAP fault with the given subcode; the code is Sender unless the caller passes
// Receiver.
std::string Fault(const char* subcode, const char* code = "SOAP-ENV:Sender")
{
    return std::string(kEnvelopeStart) + "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>" + code +
           "</SOAP-ENV:Value><SOAP-ENV:Subcode><SOAP-ENV:Value>" + subcode +
           "</SOAP-ENV:Value></SOAP-ENV:Subcode></SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">"
           "refused</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>" +
           kEnvelopeEnd;
}

// Formats the moment as UTC fields. struct tm counts years from 1900 and months from 0, hence the
// corrections, so 0 seconds gives year 1970, month 1, day 1.
std::string DateAndTime(int64_t seconds)
{
    const time_t moment = static_cast<time_t>(seconds);
    tm utc{};
    gmtime_r(&moment, &utc);
    return std::string(kEnvelopeStart) +
           "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>Manual</tt:DateTimeType>"
           "<tt:DaylightSavings>false</tt:DaylightSavings><tt:TimeZone><tt:TZ>CST-8</tt:TZ></tt:TimeZone>"
           "<tt:UTCDateTime><tt:Time><tt:Hour>" +
           std::to_string(utc.tm_hour) + "</tt:Hour><tt:Minute>" + std::to_string(utc.tm_min) +
           "</tt:Minute><tt:Second>" + std::to_string(utc.tm_sec) + "</tt:Second></tt:Time><tt:Date><tt:Year>" +
           std::to_string(utc.tm_year + 1900) + "</tt:Year><tt:Month>" + std::to_string(utc.tm_mon + 1) +
           "</tt:Month><tt:Day>" + std::to_string(utc.tm_mday) +
           "</tt:Day></tt:Date></tt:UTCDateTime><tt:LocalDateTime><tt:Time><tt:Hour>1</tt:Hour></tt:Time>"
           "</tt:LocalDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>" +
           kEnvelopeEnd;
}

std::string OperationOf(const std::string& body)
{
    for (const char* name : {"GetSystemDateAndTime", "SetSystemDateAndTime", "GetNetworkProtocols"}) {
        if (body.find(std::string("<") + name) != std::string::npos)
            return name;
    }
    return "";
}

}  // namespace

std::string ElementText(const std::string& xml, const std::string& localName)
{
    // The prefix is optional and attributes are allowed, so a Nonce element written as wsse:Nonce
    // with an EncodingType attribute and text abc yields abc. Only the first match counts.
    const std::regex pattern("<(?:[A-Za-z0-9_]+:)?" + localName + "(?:\\s[^>]*)?>([^<]*)</");
    std::smatch match;
    return std::regex_search(xml, match, pattern) ? match[1].str() : "";
}

std::string ReferenceDigest(const std::string& nonceBase64, const std::string& created, const std::string& password)
{
    std::vector<unsigned char> nonce(nonceBase64.size());
    int length = EVP_DecodeBlock(nonce.data(), reinterpret_cast<const unsigned char*>(nonceBase64.data()),
                                 static_cast<int>(nonceBase64.size()));
    if (length < 0)
        return "";
    // EVP_DecodeBlock counts padding as zero bytes, so one byte is taken off for each trailing
    // '='. A 16-byte nonce is 24 characters ending in ==, decodes to 18 and is trimmed to 16.
    for (size_t i = nonceBase64.size(); i > 0 && nonceBase64[i - 1] == '='; --i)
        --length;
    std::string message(reinterpret_cast<const char*>(nonce.data()), static_cast<size_t>(length));
    message += created + password;
    unsigned char hash[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(message.data()), message.size(), hash);
    // A 20-byte SHA-1 encodes to 28 base64 characters plus the terminating NUL that
    // EVP_EncodeBlock writes, well within 64.
    unsigned char encoded[64] = {};
    EVP_EncodeBlock(encoded, hash, SHA_DIGEST_LENGTH);
    return reinterpret_cast<const char*>(encoded);
}

OnvifResponder::OnvifResponder(OnvifDeviceScript script) : m_script(std::move(script))
{
    m_server = std::make_unique<LocalHttpServer>([this](httplib::Server& server) {
        server.Post("/onvif/device_service", [this](const httplib::Request& request, httplib::Response& response) {
            // Every request is stored with its parsed fields, including those later refused, so
            // tests can inspect what the client sent.
            OnvifReceived received;
            received.body = request.body;
            received.operation = OperationOf(request.body);
            received.hasSecurity = request.body.find("<Security") != std::string::npos;
            received.created = ElementText(request.body, "Created");
            received.username = ElementText(request.body, "Username");
            if (received.hasSecurity) {
                const std::string expected =
                    ReferenceDigest(ElementText(request.body, "Nonce"), received.created, m_script.password);
                // Both the user name and the password digest must match; without a security header
                // digestValid stays false.
                received.digestValid =
                    received.username == m_script.user && ElementText(request.body, "Password") == expected;
            }
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_received.push_back(received);
            }
            const char* type = "application/soap+xml; charset=utf-8";
            // Every refusal goes through here, so the script's faultStatus, when set, overrides
            // the status each case passes.
            const auto fault = [&](int status, const std::string& body) {
                response.status = m_script.faultStatus != 0 ? m_script.faultStatus : status;
                response.set_content(body, type);
            };
            // Answered before the digest check. It faults only when faultWithoutSecurity is set
            // and the request has no security header; otherwise it reports wallSeconds plus
            // clockAheadSeconds, so 1000 and 30 give 1030 seconds as UTC.
            if (received.operation == "GetSystemDateAndTime") {
                if (m_script.faultWithoutSecurity && !received.hasSecurity)
                    fault(200, Fault("ter:NotAuthorized"));
                else
                    response.set_content(DateAndTime(m_script.wallSeconds + m_script.clockAheadSeconds), type);
                return;
            }
            if (!received.digestValid) {
                fault(400, Fault("ter:NotAuthorized"));
                return;
            }
            // Checked only after authentication, so an unsupported operation with bad credentials
            // still gets the NotAuthorized fault.
            if (std::find(m_script.unsupported.begin(), m_script.unsupported.end(), received.operation) !=
                m_script.unsupported.end()) {
                fault(500, Fault("ter:ActionNotSupported", "SOAP-ENV:Receiver"));
                return;
            }
            if (received.operation == "GetNetworkProtocols") {
                response.set_content(std::string(kEnvelopeStart) + "<tds:GetNetworkProtocolsResponse>" +
                                         m_script.protocols + "</tds:GetNetworkProtocolsResponse>" + kEnvelopeEnd,
                                     type);
                return;
            }
            // Any other authenticated request, including one whose operation was not recognised,
            // gets the SetSystemDateAndTime acknowledgement.
            response.set_content(std::string(kEnvelopeStart) + "<tds:SetSystemDateAndTimeResponse/>" + kEnvelopeEnd,
                                 type);
        });
    });
}

OnvifResponder::~OnvifResponder() = default;

std::vector<OnvifReceived> OnvifResponder::Received() const
{
    // Returns a copy taken under the lock, since requests are recorded on the server thread.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
}
