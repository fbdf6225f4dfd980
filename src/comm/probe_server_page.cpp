/*
 * Fetches a device's "/server" page with libcurl and follows at most one 301 redirect. It reports
 * whether the final status is 200 or 206. ChooseTransport picks scheme, port and authentication,
 * and WorthReading drops results that cannot show a usable reply. LocationTarget extracts the
 * redirect target from the reply text, and FollowRedirect fetches that target into the same output
 * buffer.
 */
#include "comm/probe_server_page.h"

#include <cstring>
#include <string>
#include <string_view>

#include "comm/curl_session.h"
#include "comm/https_kinds.h"
#include "comm/reply_text.h"
#include "comm/url_parts.h"
#include "comm/url_text.h"

namespace {

struct Transport {
    bool https;
    uint16_t port;
    unsigned long authMask;
};

Transport ChooseTransport(const ServerPageDevice& device)
{
    // Kind 0 with an HTTPS port also uses HTTPS. HTTPS allows any authentication, plain HTTP only
    // Basic.
    if (IsHttpsDeviceKind(device.deviceKind) || (device.deviceKind == 0 && device.httpsPort != 0))
        return {true, device.httpsPort, kCurlAuthAny};
    return {false, device.httpPort, kCurlAuthBasic};
}

// IPv6 address texts need brackets to be a URL host.
std::string UrlHost(const char* address)
{
    const std::string host = address != nullptr ? address : "";
    // Any colon means IPv6: "fe80::1" becomes "[fe80::1]", while a name or IPv4 text is unchanged.
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

bool WorthReading(uint32_t result)
{
    if (result == kResultSuccess)
        return true;
    // Among HTTP status results, only 301 (to follow) and 404 go on to be read.
    if ((result & kResultHttpStatusBit) != 0 && result < kResultEmptyReply)
        return result == kResultHttpStatusBit + 301 || result == kResultHttpStatusBit + 404;
    // Results from kResultTransportFailure up to the upper bound are not read; other results are.
    return !(result >= kResultTransportFailure && result <= 0xBFFFFFFF);
}

// The redirect target after "Location", percent-decoded; empty when there is none.
std::string LocationTarget(const char* reply)
{
    const std::string_view text = reply;
    if (!ContainsNoCase(text, "301 Moved Permanently"))
        return {};
    const auto at = FindNoCase(text, "Location");
    if (!at)
        return {};
    std::string_view value = text.substr(*at + std::strlen("Location"));
    value = value.substr(0, value.find_first_of("\r\n"));
    // Drops the colon and blanks after the word, so "Location: /a%20b" yields "/a%20b", cut at the
    // line end.
    while (!value.empty() && (value.front() == ':' || value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    // Capped at kMaxLocationChars so the decoded text fits the buffer with its terminator.
    const std::string raw(value.substr(0, kMaxLocationChars));
    char decoded[kMaxLocationChars + 1] = {};
    int count = static_cast<int>(kMaxLocationChars);
    PercentDecode(raw.c_str(), decoded, &count);
    return decoded;
}

void FollowRedirect(const ServerPageDevice& device, const std::string& location, char* outText, size_t outSize,
                    const std::stop_token& stop, Clock& clock)
{
    UrlParts parts;
    ParseUrl(location.c_str(), &parts);
    // The redirect counts as the same host when it names none or names exactly device.address.
    // Otherwise it is sent with empty credentials.
    const bool sameHost = parts.host[0] == '\0' || std::strcmp(parts.host, device.address) == 0;
    const std::string host = parts.host[0] != '\0' ? std::string(parts.host) : std::string(device.address);
    const bool https = std::strstr(parts.scheme, "https") != nullptr;
    CurlSession session(clock);
    session.Open(UrlHost(host.c_str()).c_str(), sameHost ? device.user : "", sameHost ? device.password : "",
                 static_cast<uint16_t>(parts.port), https, https ? kCurlAuthAny : kCurlAuthBasic);
    session.IncludeHeaders();
    // The redirect's reply overwrites outText; an empty path becomes "/".
    session.Get(parts.rest[0] != '\0' ? parts.rest : "/", outText, outSize, kServerPageTimeoutMs, stop);
    session.Close();
}

}  // namespace

bool ProbeServerPage(const ServerPageDevice& device, char* outText, size_t outSize, std::stop_token stop, Clock& clock)
{
    if (device.address == nullptr || outText == nullptr || outSize == 0)
        return false;
    const Transport transport = ChooseTransport(device);
    uint32_t result = 0;
    {
        CurlSession session(clock);
        session.Open(UrlHost(device.address).c_str(), device.user, device.password, transport.port, transport.https,
                     transport.authMask);
        session.IncludeHeaders();
        session.Get("/server", outText, outSize, kServerPageTimeoutMs, stop);
        result = session.Result();
        session.Close();
    }
    if (!WorthReading(result))
        return false;
    const std::string location = LocationTarget(outText);
    if (!location.empty())
        FollowRedirect(device, location, outText, outSize, stop, clock);
    // The status comes from the last reply written, which is the redirect's when one was followed.
    const int status = StatusFromReplyText(outText);
    return status == 200 || status == 206;
}
