#pragma once
// One service the WS-Discovery search reported, as the search sink keeps it, and how its
// scopes and XAddrs give the entry's name and ONVIF address.

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kWsdNameChars = 39;
constexpr size_t kWsdBracketHostChars = 39;

struct WsdServiceEntry {
    char16_t name[40];
    char16_t host[128];
    uint16_t port;
    uint8_t mac[6];
    // A dual-stack device's IPv6 host, kept beside the IPv4 host it is listed at; empty
    // otherwise.
    char16_t ipv6Host[40];
};

// Scopes, then XAddrs, item by item: an item naming "name" gives the name, one naming
// "/onvif" the host and port; later items overwrite earlier ones, except that a bracketed IPv6
// host never replaces an IPv4 one. The MAC stays zero.
WsdServiceEntry EntryFromServiceTexts(const std::vector<std::u16string>& scopes,
                                      const std::vector<std::u16string>& xaddrs);
