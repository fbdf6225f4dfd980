#pragma once
// The MAC address of a host on a local link, as the kernel's neighbour table knows it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/datagram_network.h"

using MacAddress = std::array<uint8_t, 6>;

class ArpResolver {
public:
    virtual ~ArpResolver() = default;
    // Nothing when the host does not answer within about a second.
    virtual std::optional<MacAddress> LookupMac(const Ipv4& address) = 0;
};

// The computer's own neighbour table; waits go through the system clock.
ArpResolver& SystemArp();

// The complete entry for address in the text of /proc/net/arp.
std::optional<MacAddress> FindMacInArpTable(const std::string& table, const Ipv4& address);
