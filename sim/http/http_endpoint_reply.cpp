/*
 * Builds PlannedReply values, namely the 401 challenge and the answer of a configured endpoint,
 * and renders a reply's status line and headers. PlanEndpointReply checks authorization first. It
 * then takes the body from the multipart parts, else filler of bodyBytes size, else the configured
 * text, and adds a Content-Type only when none is configured. ReplyHead always ends with
 * Connection: close and adds Content-Length only when asked.
 */
#include "sim/http/http_endpoint_reply.h"

#include <algorithm>
#include <cctype>

#include "sim/http/http_auth_check.h"

namespace {

// The same constant appears in the body's delimiters and in the default Content-Type, so the two
// always agree.
constexpr const char* kBoundary = "tavrin-sim-boundary";

std::string MultipartBody(const std::vector<std::string>& parts)
{
    std::string body;
    // Each part is "--boundary", a text/plain header, a blank line, the part and CRLF; the body
    // closes with "--boundary--".
    for (const std::string& part : parts)
        body += std::string("--") + kBoundary + "\r\nContent-Type: text/plain\r\n\r\n" + part + "\r\n";
    return body + "--" + kBoundary + "--\r\n";
}

bool HasHeader(const PlannedReply& reply, const std::string& name)
{
    for (const auto& [key, value] : reply.headers) {
        // Names are compared without regard to case, so a configured "content-type" also stops the
        // default from being added.
        if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
    }
    return false;
}

}  // namespace

PlannedReply ChallengeReply(HttpAuthScheme scheme, const HttpDeviceSettings& device, const std::string& nonce,
                            const char* result)
{
    PlannedReply reply;
    reply.status = 401;
    reply.reason = ReasonPhrase(401);
    reply.headers = {{"WWW-Authenticate", AuthChallenge(scheme, device.realm, nonce)}, {"Content-Type", "text/html"}};
    reply.body = "<html><body>401 Unauthorized</body></html>";
    reply.result = result;
    return reply;
}

const char* ReasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

std::string FillerBody(size_t size)
{
    static const std::string line = "tavrin simulated device filler text 0123456789\n";
    std::string body;
    body.reserve(size);
    // Whole copies of the line are appended, and the last copy is cut so the body is exactly size
    // bytes. A size of 0 gives an empty body.
    while (body.size() < size)
        body.append(line, 0, std::min(line.size(), size - body.size()));
    return body;
}

PlannedReply PlanEndpointReply(const EndpointScenario& endpoint, const HttpDeviceSettings& device,
                               const std::string& nonce, const EndpointRequest& request)
{
    if (endpoint.auth != HttpAuthScheme::None) {
        // With no configured credentials, the expected user and password are both empty.
        const HttpCredentials expected = device.credentials.value_or(HttpCredentials{});
        const AuthCheck check =
            CheckAuthorization(endpoint.auth, request.authorization, expected, device.realm, nonce, request.method);
        // A failed check returns only the 401; the endpoint's status, headers and body are not
        // used.
        if (check != AuthCheck::Passed)
            return ChallengeReply(endpoint.auth, device, nonce, AuthCheckText(check));
    }
    PlannedReply reply;
    reply.status = endpoint.status;
    // A configured reason is used as given; otherwise the standard phrase for the status is used.
    reply.reason = endpoint.reason.empty() ? ReasonPhrase(endpoint.status) : endpoint.reason;
    reply.headers = endpoint.headers;
    reply.result = "answered";
    if (endpoint.location) {
        reply.headers.emplace_back("Location", *endpoint.location);
        reply.result = "redirected";
    }
    if (!endpoint.multipart.empty()) {
        reply.body = MultipartBody(endpoint.multipart);
        if (!HasHeader(reply, "Content-Type"))
            reply.headers.emplace_back("Content-Type", std::string("multipart/mixed; boundary=") + kBoundary);
    } else {
        // bodyBytes takes priority over the body text when both are set, and multipart takes
        // priority over both.
        reply.body = endpoint.bodyBytes ? FillerBody(static_cast<size_t>(*endpoint.bodyBytes)) : endpoint.body;
    }
    // A configured Content-Type, including one given for multipart, is kept; text/plain is added
    // only when there is none.
    if (!HasHeader(reply, "Content-Type"))
        reply.headers.emplace_back("Content-Type", "text/plain");
    return reply;
}

std::string ReplyHead(const PlannedReply& reply, bool withContentLength)
{
    // Headers are written in vector order after a status line that uses the reply's version,
    // HTTP/1.1 unless it was changed.
    std::string head = reply.version + " " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& [key, value] : reply.headers)
        head += key + ": " + value + "\r\n";
    // Content-Length counts reply.body. When it is left out, only the closing of the connection
    // marks where the body ends.
    if (withContentLength)
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    return head + "Connection: close\r\n\r\n";
}
