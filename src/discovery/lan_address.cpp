/*
 * Classifies IPv4 and IPv6 addresses as device addresses, tests IPv4 hosts against the computer's
 * subnets, and decides whether a record may become a row. The IPv4 tests compare addresses as
 * 32-bit big-endian numbers built by AsNumber. IsLocalDeviceIpv4 and IsRowAddress combine the
 * single tests.
 */
#include "discovery/lan_address.h"

#include <algorithm>

namespace {

constexpr uint8_t kLoopbackFirstOctet = 127;
constexpr uint8_t kLastUnicastFirstOctet = 223;  // 224 and above: multicast and reserved
constexpr uint8_t kIpv6MulticastFirstByte = 0xFF;

uint32_t AsNumber(const Ipv4& a)
{
    return (uint32_t{a[0]} << 24) | (uint32_t{a[1]} << 16) | (uint32_t{a[2]} << 8) | a[3];
}

}  // namespace

Ipv4 MaskOfPrefix(int prefixLength)
{
    // A 32-bit shift by 32 is undefined, so prefixes of 32 and above are handled apart. Example:
    // prefix 24 gives ~(0xFFFFFFFF >> 24) = 0xFFFFFF00, which is 255.255.255.0.
    const uint32_t mask = prefixLength <= 0 ? 0 : prefixLength >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefixLength);
    return {static_cast<uint8_t>(mask >> 24), static_cast<uint8_t>(mask >> 16), static_cast<uint8_t>(mask >> 8),
            static_cast<uint8_t>(mask)};
}

bool IsDeviceIpv4(const Ipv4& a)
{
    return a[0] >= 1 && a[0] <= kLastUnicastFirstOctet && a[0] != kLoopbackFirstOctet && a[3] >= 1 && a[3] <= 254;
}

bool IsDeviceIpv6(const uint8_t* a)
{
    bool anyGroup = false;
    bool loopback = true;
    for (size_t i = 0; i < 16; i += 2) {
        // Each 16-bit group is read big-endian. The address counts as unspecified only when every
        // group is 0000 or FFFF, and as loopback only when groups 0 to 6 are zero and the last is
        // 1.
        const unsigned group = (unsigned{a[i]} << 8) | a[i + 1];
        anyGroup = anyGroup || (group != 0x0000 && group != 0xFFFF);
        loopback = loopback && group == (i == 14 ? 1u : 0u);
    }
    return anyGroup && !loopback && a[0] != kIpv6MulticastFirstByte;
}

bool HasDeviceAddress(const DeviceRecord& record)
{
    if (record.ipVersion == kIpVersion4)
        return IsDeviceIpv4(
            {record.ipv4Address[0], record.ipv4Address[1], record.ipv4Address[2], record.ipv4Address[3]});
    return IsDeviceIpv6(record.ipv6Address);
}

bool InLocalSubnet(const Ipv4& host, const std::vector<LocalIpv4>& locals)
{
    for (const LocalIpv4& local : locals) {
        if ((AsNumber(host) & AsNumber(local.mask)) == (AsNumber(local.address) & AsNumber(local.mask)))
            return true;
    }
    return false;
}

bool IsLocalSubnetNetworkOrBroadcast(const Ipv4& host, const std::vector<LocalIpv4>& locals)
{
    const uint32_t h = AsNumber(host);
    for (const LocalIpv4& local : locals) {
        const uint32_t mask = AsNumber(local.mask);
        // Masks of /31 and /32 have no network or broadcast address, so they are skipped, as are
        // subnets that do not contain the host.
        if (mask >= 0xFFFFFFFEu || (h & mask) != (AsNumber(local.address) & mask))
            continue;
        if ((h & ~mask) == 0 || (h & ~mask) == ~mask)
            return true;
    }
    return false;
}

bool IsLocalDeviceIpv4(const Ipv4& host, const std::vector<LocalIpv4>& locals)
{
    return IsDeviceIpv4(host) && InLocalSubnet(host, locals) && !IsLocalSubnetNetworkOrBroadcast(host, locals);
}

std::vector<Ipv4> OwnIpv4Addresses(DatagramNetwork& network)
{
    std::vector<Ipv4> own;
    // When Ipv4Interfaces yields nothing, the list stays empty and IsRowAddress then rejects no
    // IPv4 record as one of this computer's.
    if (const auto interfaces = network.Ipv4Interfaces()) {
        for (const Ipv4InterfaceAddress& i : *interfaces)
            own.push_back(i.address);
    }
    return own;
}

bool IsRowAddress(const DeviceRecord& record, const std::vector<Ipv4>& ownAddresses)
{
    if (!HasDeviceAddress(record))
        return false;
    // IPv6 records are not compared with this computer's addresses, because only IPv4 addresses
    // are collected.
    if (record.ipVersion != kIpVersion4)
        return true;
    const Ipv4 address{record.ipv4Address[0], record.ipv4Address[1], record.ipv4Address[2], record.ipv4Address[3]};
    return std::find(ownAddresses.begin(), ownAddresses.end(), address) == ownAddresses.end();
}
