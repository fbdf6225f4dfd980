/*
 * Pulls the endpoint id, the name and the http addresses out of a ProbeMatch datagram by substring
 * searches. ParseProbeMatch copies the bounded bytes into text without NULs, reads the XAddrs
 * value with ProbeTagValue, splits it with SplitAtWhiteSpace and parses each item with
 * ParseXAddrItem. Only when an address results does it go on to the EndpointReference Address, cut
 * by EndpointIdFrom, and to the Scopes, split by SplitScopes and decoded by DecodeScopeName. The
 * helpers keep no state between calls.
 */
#include "discovery/onvif/probe_match_parser.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

constexpr const char* kWhiteSpace = " \t\r\n";
constexpr uint16_t kDefaultHttpPort = 80;
constexpr uint16_t kDefaultHttpsPort = 443;
constexpr unsigned long kMaxPort = 65535;

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return text.substr(first, last - first + 1);
}

// Keeps the part after the last colon: "urn:uuid:1234" gives "1234". An address with no colon, or
// one ending in a colon, is kept whole, and an empty or anonymous address gives no id.
std::string EndpointIdFrom(const std::string& address)
{
    if (address.empty() || address.find("/role/anonymous") != std::string::npos)
        return {};
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon + 1 == address.size())
        return address;
    return address.substr(colon + 1);
}

std::string NameFromScopes(const std::string& scopes)
{
    static const std::string kMarker = "/name/";
    for (const std::string& item : SplitScopes(scopes)) {
        const size_t at = item.find(kMarker);
        if (at != std::string::npos)
            return DecodeScopeName(item.substr(at + kMarker.size()));
    }
    return {};
}

// The decimal port up to the next '/' or space; nothing when it cannot be read.
std::optional<uint16_t> ReadPort(const std::string& text)
{
    const std::string digits = text.substr(0, text.find_first_of("/ "));
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // The length test keeps strtoul from overflowing before the range test: "8080/onvif" gives
    // 8080, while "70000" and "123456" give nothing.
    if (digits.size() > 5 || std::strtoul(digits.c_str(), nullptr, 10) > kMaxPort)
        return std::nullopt;
    return static_cast<uint16_t>(std::strtoul(digits.c_str(), nullptr, 10));
}

}  // namespace

std::vector<std::string> SplitAtWhiteSpace(const std::string& text)
{
    std::vector<std::string> items;
    size_t at = text.find_first_not_of(kWhiteSpace);
    while (at != std::string::npos) {
        const size_t end = text.find_first_of(kWhiteSpace, at);
        items.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // Runs of several white-space characters give no empty items, and text of white space only
        // gives no items.
        at = end == std::string::npos ? end : text.find_first_not_of(kWhiteSpace, end);
    }
    return items;
}

namespace {

// "scheme:" and more, as URIs begin (RFC 3986: a letter, then letters, digits, '+', '-' or
// '.'); a word that ends at its colon ("Gate:") is a name's.
bool BeginsUri(const std::string& word)
{
    if (word.empty() || !std::isalpha(static_cast<unsigned char>(word[0])))
        return false;
    for (size_t i = 1; i < word.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (c == ':')
            return i + 1 < word.size();
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

}  // namespace

std::vector<std::string> SplitScopes(const std::string& text)
{
    std::vector<std::string> scopes;
    size_t at = text.find_first_not_of(kWhiteSpace);
    size_t scopeStart = at;
    while (at != std::string::npos) {
        const size_t end = text.find_first_of(kWhiteSpace, at);
        const size_t next = end == std::string::npos ? end : text.find_first_not_of(kWhiteSpace, end);
        if (next == std::string::npos || BeginsUri(text.substr(next, text.find_first_of(kWhiteSpace, next) - next))) {
            scopes.push_back(text.substr(scopeStart, end == std::string::npos ? std::string::npos : end - scopeStart));
            scopeStart = next;
        }
        at = next;
    }
    return scopes;
}

std::string ProbeTagValue(const std::string& text, const std::string& tagName)
{
    // Found as a plain substring, so a namespace prefix such as "d:XAddrs" makes no difference and
    // the first occurrence wins.
    const size_t tag = text.find(tagName);
    if (tag == std::string::npos)
        return {};
    const size_t close = text.find('>', tag + tagName.size());
    if (close == std::string::npos || text[close - 1] == '/')
        return {};
    // Without a closing tag the value runs to the end of the text.
    const size_t end = text.find("</", close + 1);
    return Trim(text.substr(close + 1, end == std::string::npos ? std::string::npos : end - close - 1));
}

std::string EndpointReferenceAddress(const std::string& text)
{
    const size_t reference = text.find("EndpointReference");
    return ProbeTagValue(reference == std::string::npos ? text : text.substr(reference), "Address");
}

std::string DecodeScopeName(const std::string& text)
{
    std::string name;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            name += ' ';
        } else if (c == '%' && i + 2 < text.size()) {
            const char pair[3] = {text[i + 1], text[i + 2], 0};
            char* end = nullptr;
            const unsigned long value = std::strtoul(pair, &end, 16);
            if (end == pair) {
                name += '%';
                break;
            }
            name += static_cast<char>(static_cast<unsigned char>(value & 0xFF));
            i += 2;
        } else {
            name += c;
        }
    }
    return name;
}

std::optional<OnvifHostPort> ParseXAddrItem(const std::string& item)
{
    if (item.find("http") == std::string::npos)
        return std::nullopt;
    // Any "https" in the item, not only in the scheme, sets the default port to 443.
    const bool https = item.find("https") != std::string::npos;
    const size_t scheme = item.find("://");
    const std::string rest = scheme == std::string::npos ? item : item.substr(scheme + 3);
    OnvifHostPort address;
    address.port = https ? kDefaultHttpsPort : kDefaultHttpPort;
    const bool bracketed = !rest.empty() && rest[0] == '[';
    const size_t bracket = bracketed ? rest.find(']') : std::string::npos;
    size_t hostEnd = std::string::npos;
    bool portFollows = false;
    if (bracket != std::string::npos) {
        hostEnd = bracket + 1;
        portFollows = hostEnd < rest.size() && rest[hostEnd] == ':';
    } else {
        // An unclosed bracket gives a host without a port.
        hostEnd = rest.find_first_of(":/ ");
        // For an unclosed bracket such as "[fe80::1", hostEnd stops at the first colon, giving
        // host "[fe80" with no port read.
        portFollows = !bracketed && hostEnd != std::string::npos && rest[hostEnd] == ':';
    }
    address.host = rest.substr(0, hostEnd);
    if (portFollows) {
        if (const auto port = ReadPort(rest.substr(hostEnd + 1)))
            address.port = *port;
    }
    return address;
}

std::optional<ProbeMatchInfo> ParseProbeMatch(const uint8_t* data, size_t size)
{
    std::string text;
    const size_t length = std::min(size, kProbeMatchMaxBytes);
    text.reserve(length);
    // NUL bytes are dropped so that the std::string searches see the whole datagram.
    for (size_t i = 0; i < length; ++i) {
        if (data[i] != 0)
            text += static_cast<char>(data[i]);
    }
    ProbeMatchInfo match;
    for (const std::string& item : SplitAtWhiteSpace(ProbeTagValue(text, "XAddrs"))) {
        // Only items that parse count toward the limit; once 32 are kept, the remaining items are
        // ignored.
        if (match.addresses.size() == kProbeMatchMaxAddresses)
            break;
        if (auto address = ParseXAddrItem(item))
            match.addresses.push_back(std::move(*address));
    }
    // Without an http address, the endpoint id and name are never read.
    if (match.addresses.empty())
        return std::nullopt;
    match.endpointId = EndpointIdFrom(EndpointReferenceAddress(text));
    match.name = NameFromScopes(ProbeTagValue(text, "Scopes"));
    return match;
}
