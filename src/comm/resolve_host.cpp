/*
 * A host text is tried as given, then as a URL whose host part is resolved the same way. The
 * caller's outputs are written only on success.
 */
#include "comm/resolve_host.h"

#include <cstring>
#include <string_view>

#include "comm/text_copy.h"
#include "comm/url_parts.h"

namespace {

constexpr size_t kMaxHostNameChars = 253;

bool CouldBeHostName(std::string_view text)
{
    if (text.empty() || text.size() > kMaxHostNameChars)
        return false;
    for (const char c : text) {
        const bool fits = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_';
        if (!fits)
            return false;
    }
    return true;
}

bool Lookup(const char* host, uint16_t port, char* outText, ResolvedAddress* outAddress)
{
    char numeric[kMaxNumericHostText] = {};
    ResolvedAddress address;
    const bool found =
        LookupTcpAddress(host, port, true, &address, numeric, sizeof numeric) ||
        (CouldBeHostName(host) && LookupTcpAddress(host, port, false, &address, numeric, sizeof numeric));
    if (!found)
        return false;
    if (outText != nullptr) {
        CopyTextCut(outText, kResolvedTextSize, numeric);
        outText[kResolvedTextSize - 1] = '\0';
    }
    if (outAddress != nullptr)
        *outAddress = address;
    return true;
}

}  // namespace

bool ResolveHost(const char* host, uint16_t port, char* outText, ResolvedAddress* outAddress)
{
    if (host == nullptr || *host == '\0')
        return false;
    if (Lookup(host, port, outText, outAddress))
        return true;
    UrlParts parts;
    ParseUrl(host, &parts);
    // The fallback is skipped when the parsed host is empty or equals the input, because that
    // exact lookup has just failed.
    return parts.host[0] != '\0' && std::strcmp(parts.host, host) != 0 && Lookup(parts.host, port, outText, outAddress);
}
