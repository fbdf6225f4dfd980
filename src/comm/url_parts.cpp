/*
 * ParseUrl zeroes the parts and then peels the text from left to right: a known scheme with up to
 * two slashes, credentials before an "@", host and port, and finally path, query and fragment from
 * the first "/", "?" or "#". Every field goes through CopyCut, so it is cut and terminated.
 * IsPrivateAddress chooses IPv6 or IPv4 parsing by whether a colon is present and compares the
 * leading parts with fixed ranges.
 */
#include "comm/url_parts.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "comm/ip_addr.h"

namespace {

// Each scheme is searched for anywhere in the text, in this order, and the first one found is
// taken. Any text before it is dropped.
constexpr const char* kSchemes[] = {
    "rtsp:", "rtsps:", "http:", "mailto:", "telnet:", "file:", "https:", "shell:", "ftp:"};

template <size_t N> void CopyCut(char (&out)[N], std::string_view text, size_t limit = N - 1)
{
    // The smallest of text length, limit and array room decides the count. A 60-character fragment
    // copied into fragment[256] with limit 48 keeps 48.
    const size_t count = std::min({text.size(), limit, N - 1});
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
}

int32_t PortFrom(std::string_view text)
{
    // Digits accumulate until a non-digit. Once the value passes 0xFFFFF, the loop ends after that
    // digit, so a long digit run cannot overflow: "99999999" returns 9999999, and "554/x" returns
    // 554.
    int32_t port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        port = port * 10 + (c - '0');
        if (port > 0xFFFFF)
            break;
    }
    return port;
}

// What follows the scheme and its slashes.
std::string_view SkipScheme(std::string_view text, UrlParts* out)
{
    for (const char* scheme : kSchemes) {
        const size_t at = text.find(scheme);
        if (at == std::string_view::npos)
            continue;
        CopyCut(out->scheme, scheme);
        std::string_view remaining = text.substr(at + std::strlen(scheme));
        for (int slash = 0; slash < 2 && !remaining.empty() && remaining.front() == '/'; ++slash)
            remaining.remove_prefix(1);
        return remaining;
    }
    return text;
}

void SplitCredentials(std::string_view& authority, UrlParts* out)
{
    // The first "@" in the authority is used. The authority already ends before "/", "?" or "#",
    // so an "@" in the path is never reached. Without a ":", user and password stay empty, but the
    // part before the "@" is still removed.
    const size_t at = authority.find('@');
    if (at == std::string_view::npos)
        return;
    const std::string_view credentials = authority.substr(0, at);
    const size_t colon = credentials.find(':');
    if (colon != std::string_view::npos) {
        CopyCut(out->user, credentials.substr(0, colon));
        CopyCut(out->password, credentials.substr(colon + 1));
    }
    authority.remove_prefix(at + 1);
}

void SplitHostPort(std::string_view authority, UrlParts* out)
{
    // "[fe80::1]:554" gives host "fe80::1", ipv6 1 and port 554. Without a "]", the text falls
    // through to the colon split below.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close != std::string_view::npos) {
            out->ipv6 = 1;
            CopyCut(out->host, authority.substr(1, close - 1));
            const std::string_view after = authority.substr(close + 1);
            if (!after.empty() && after.front() == ':')
                out->port = PortFrom(after.substr(1));
            return;
        }
    }
    const size_t colon = authority.find(':');
    // When there is no colon, find returns npos and substr takes the whole authority as the host.
    CopyCut(out->host, authority.substr(0, colon));
    if (colon != std::string_view::npos)
        out->port = PortFrom(authority.substr(colon + 1));
}

void SplitTail(std::string_view tail, UrlParts* out)
{
    const size_t hash = tail.find('#');
    if (hash != std::string_view::npos)
        CopyCut(out->fragment, tail.substr(hash), kMaxUrlFragmentChars);
    const std::string_view beforeHash = tail.substr(0, hash);
    const size_t question = beforeHash.find('?');
    if (question != std::string_view::npos)
        CopyCut(out->query, beforeHash.substr(question));
    if (!tail.empty() && tail.front() == '/') {
        CopyCut(out->rest, tail);
        CopyCut(out->path, beforeHash.substr(0, question));
    }
}

}  // namespace

void ParseUrl(const char* text, UrlParts* out)
{
    if (out == nullptr)
        return;
    std::memset(out, 0, sizeof *out);
    if (text == nullptr)
        return;
    const std::string_view remaining = SkipScheme(text, out);
    const size_t authorityEnd = std::min(remaining.find_first_of("/?#"), remaining.size());
    std::string_view authority = remaining.substr(0, authorityEnd);
    SplitCredentials(authority, out);
    SplitHostPort(authority, out);
    SplitTail(remaining.substr(authorityEnd), out);
}

bool IsPrivateAddress(const char* addressText)
{
    const char* text = addressText != nullptr ? addressText : "";
    // Only the first 16-bit group is compared, and only against the exact values FE80, FC00 and
    // FEC0, so fe80::1 matches.
    if (std::strchr(text, ':') != nullptr) {
        IpAddr address;
        IpAddrFromText(text, &address);
        const uint16_t first = address.v6[0];
        return first == 0xFE80 || first == 0xFC00 || first == 0xFEC0;
    }
    uint8_t b[4] = {0, 0, 0, 0};
    Ipv4FromText(text, b);
    return (b[0] == 192 && b[1] == 168) || b[0] == 10 || (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || b[0] == 224 ||
           (b[0] == 127 && b[1] == 0 && b[2] == 0 && b[3] == 1) || (b[0] == 169 && b[1] == 254);
}
