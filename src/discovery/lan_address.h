#pragma once
// Which addresses a device on the LAN can have. A reply may claim any address; one that is
// loopback, multicast, unspecified or a broadcast would send the user's clicks, requests and
// passwords to this computer or to everyone, so such claims are refused wherever a record is
// made.

#include <cstdint>
#include <vector>

#include "discovery/store/device_record.h"
#include "platform/datagram_network.h"

// One of the computer's IPv4 addresses with its subnet mask.
struct LocalIpv4 {
    Ipv4 address;
    Ipv4 mask;
};

Ipv4 MaskOfPrefix(int prefixLength);

// 1.x.x.x to 223.x.x.x but not 127.x.x.x (loopback), and not x.x.x.0 or x.x.x.255.
bool IsDeviceIpv4(const Ipv4& address);
// Not unspecified (every group 0000 or FFFF), loopback (::1) or multicast (ff00::/8).
bool IsDeviceIpv6(const uint8_t* address16);
// The record's own address by its ipVersion.
bool HasDeviceAddress(const DeviceRecord& record);

// In one of the local subnets (host AND mask equals local address AND mask).
bool InLocalSubnet(const Ipv4& host, const std::vector<LocalIpv4>& locals);
// The network or the directed broadcast address of one of the local subnets (for subnets
// wider than /31).
bool IsLocalSubnetNetworkOrBroadcast(const Ipv4& host, const std::vector<LocalIpv4>& locals);
// A device address in a local subnet that is not that subnet's network or broadcast.
bool IsLocalDeviceIpv4(const Ipv4& host, const std::vector<LocalIpv4>& locals);

// Every IPv4 address of this computer's interfaces, loopback and down ones included; empty
// when the list cannot be read.
std::vector<Ipv4> OwnIpv4Addresses(DatagramNetwork& network);
// Whether a record may become a row: its address is a device's (HasDeviceAddress) and not one
// of this computer's. A forged answer naming this computer would point every request of the
// user, with its password, at a local program. Every source of rows (scan replies of each
// path, the maintenance tool's reports) passes this one check.
bool IsRowAddress(const DeviceRecord& record, const std::vector<Ipv4>& ownAddresses);
