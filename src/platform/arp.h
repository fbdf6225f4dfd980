#pragma once
// The MAC address of a host on a local link, as the host itself says it now. The kernel's
// neighbour table also keeps stale entries (a camera unplugged, the old address of a camera
// that moved), so only a fresh answer counts: an ARP request of our own where the program may
// send one (CAP_NET_RAW), else an entry the kernel has just confirmed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "platform/datagram_network.h"

using MacAddress = std::array<uint8_t, 6>;

class ArpResolver {
public:
    virtual ~ArpResolver() = default;
    // Nothing when the host does not answer within about a second.
    virtual std::optional<MacAddress> LookupMac(const Ipv4& address) = 0;
};

// The computer's own network; waits go through the system clock.
ArpResolver& SystemArp();

// Who holds address now, as the kernel says once a TCP connection to address:port is made:
// the handshake has just resolved the address, so the neighbour entry is fresh, without
// privilege or traffic of our own beyond the connection. Nothing when the address is on none
// of our subnets (a device behind a router has no entry of its own), when no connection is
// made within timeoutMs (or stop is requested), or when the table has no usable entry.
std::optional<MacAddress> NeighbourMacAfterConnect(const Ipv4& address, uint16_t port, int timeoutMs,
                                                   const std::stop_token& stop);

constexpr size_t kArpPacketSize = 28;  // Ethernet and IPv4 ARP, without the link header

// "Who has target? Tell ourAddress" from ourMac.
std::array<uint8_t, kArpPacketSize> BuildArpRequest(const MacAddress& ourMac, const Ipv4& ourAddress,
                                                    const Ipv4& target);
// The sender's MAC of an ARP reply (or request: a host asking says where it is) from target.
std::optional<MacAddress> MacFromArpPacket(const uint8_t* packet, size_t size, const Ipv4& target);

// Which neighbour entries count: Confirmed, only reachable or configured (permanent) ones;
// Known, also stale, delayed and probing ones, whose MAC the kernel learned some time ago.
enum class NeighbourTrust { Confirmed, Known };

// The MAC of target among netlink neighbour messages (RTM_NEWNEIGH, as a dump gives them),
// when its entry counts by trust; never for a failed or incomplete entry.
std::optional<MacAddress> ConfirmedNeighbour(const uint8_t* messages, size_t size, const Ipv4& target,
                                             NeighbourTrust trust = NeighbourTrust::Confirmed);
