/*
 * Builds one WS-Discovery service entry from the scope and XAddr texts of a reported service.
 * EntryFromServiceTexts zeroes the entry and then passes each scope and each XAddr to TakeItem.
 * TakeItem takes the name from an item containing "name", and the host and port from an item
 * containing "/onvif". TakeAddress splits such an item into host and port, and treats a bracketed
 * IPv6 host separately. CopyCut writes every text field zero-filled and cut to fit. When both an
 * IPv4 and an IPv6 address appear, in either order, host keeps the IPv4 one and the IPv6 host
 * lands in ipv6Host.
 */
#include "discovery/wsd/wsd_service_entry.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kDefaultPort = 80;
constexpr size_t kSchemeChars = 7;  // "http://"
constexpr size_t kNameSkip = 5;     // "name" and the character after it

// The count is the smallest of the text length, the limit and N - 1, so at least one terminating
// zero always remains. For example, with N = 40, a limit of 39 and a 50-unit text, 39 units are
// copied and out[39] stays zero.
template <size_t N> void CopyCut(char16_t (&out)[N], const std::u16string& text, size_t limit)
{
    const size_t n = std::min({text.size(), limit, N - 1});
    // The whole array is cleared first, so nothing of a longer earlier value survives past the new
    // end.
    std::fill(std::begin(out), std::end(out), u'\0');
    std::copy(text.begin(), text.begin() + static_cast<long>(n), out);
}

// Decimal digits from the start; 0 when there are none.
uint16_t ReadNumber(const std::u16string& text)
{
    unsigned value = 0;
    // At most five leading digits are read, so "8080/onvif/device_service" gives 8080, and "70000"
    // gives 70000, which is above 65535 and so returns 0.
    for (size_t i = 0; i < text.size() && i < 5 && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - u'0');
    return static_cast<uint16_t>(value > 65535 ? 0 : value);
}

void TakeAddress(WsdServiceEntry& entry, const std::u16string& item)
{
    static const std::u16string kBracketed = u"http://[";
    const size_t bracketed = item.find(kBracketed);
    if (bracketed != std::string::npos) {
        const size_t start = bracketed + kBracketed.size();
        const size_t close = item.find(u']', start);
        CopyCut(entry.host, item.substr(start, close == std::string::npos ? std::string::npos : close - start),
                kWsdBracketHostChars);
        const size_t port = item.rfind(u"]:");
        entry.port = port == std::string::npos ? kDefaultPort : ReadNumber(item.substr(port + 2));
        return;
    }
    const std::u16string rest = item.size() > kSchemeChars ? item.substr(kSchemeChars) : std::u16string();
    const size_t colon = rest.rfind(u':');
    if (colon != std::string::npos) {
        CopyCut(entry.host, rest.substr(0, colon), std::size(entry.host) - 1);
        entry.port = ReadNumber(rest.substr(colon + 1));
    } else {
        CopyCut(entry.host, rest.substr(0, rest.find(u'/')), std::size(entry.host) - 1);
        entry.port = kDefaultPort;
    }
}

bool IsBracketed(const std::u16string& item)
{
    return item.find(u"http://[") != std::string::npos;
}

// True for a non-empty host without a colon, that is, a host that is not an IPv6 address.
bool HoldsPlainHost(const WsdServiceEntry& entry)
{
    return entry.host[0] != u'\0' && std::u16string_view(entry.host).find(u':') == std::u16string_view::npos;
}

void TakeItem(WsdServiceEntry& entry, const std::u16string& item)
{
    // The name starts five units after "name", skipping the separator, so a scope ending
    // "/name/Camera1" gives "Camera1". A "name" at the very end gives an empty name.
    const size_t name = item.find(u"name");
    if (name != std::string::npos) {
        const size_t start = name + kNameSkip;
        CopyCut(entry.name, start < item.size() ? item.substr(start) : std::u16string(), kWsdNameChars);
    } else if (item.find(u"/onvif") != std::string::npos) {
        // An IPv6 address never replaces an IPv4 one: the device is listed, with its MAC, at the
        // address our subnet reaches, and its IPv6 address is kept beside.
        const bool ipv6Held = entry.host[0] != u'\0' && !HoldsPlainHost(entry);
        // Parsing into a copy leaves the entry's IPv4 host and port untouched; only the copy's
        // host is kept, in ipv6Host.
        if (IsBracketed(item) && HoldsPlainHost(entry)) {
            WsdServiceEntry ipv6 = entry;
            TakeAddress(ipv6, item);
            CopyCut(entry.ipv6Host, ipv6.host, kWsdBracketHostChars);
            return;
        }
        // An IPv6 host taken earlier moves to ipv6Host before the IPv4 item below overwrites host
        // and port.
        if (ipv6Held && !IsBracketed(item))
            CopyCut(entry.ipv6Host, entry.host, kWsdBracketHostChars);
        TakeAddress(entry, item);
    }
}

}  // namespace

WsdServiceEntry EntryFromServiceTexts(const std::vector<std::u16string>& scopes,
                                      const std::vector<std::u16string>& xaddrs)
{
    WsdServiceEntry entry;
    // Zeroing leaves name, host and ipv6Host empty and the MAC zero, and leaves port 0 when no
    // "/onvif" item arrives.
    std::memset(&entry, 0, sizeof entry);
    for (const std::u16string& item : scopes)
        TakeItem(entry, item);
    for (const std::u16string& item : xaddrs)
        TakeItem(entry, item);
    return entry;
}
