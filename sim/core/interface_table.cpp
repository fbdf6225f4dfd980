/*
 * Keeps each interface's name and directed broadcast address by index, read with getifaddrs.
 * Lookup reads the list again only for an index it does not hold, and returns an empty entry for
 * one that is still unknown.
 */
#include "sim/core/interface_table.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

const InterfaceInfo& InterfaceTable::Lookup(int interfaceIndex)
{
    if (m_interfaces.find(interfaceIndex) == m_interfaces.end())
        Refresh();
    const auto it = m_interfaces.find(interfaceIndex);
    return it == m_interfaces.end() ? m_unknown : it->second;
}

void InterfaceTable::Refresh()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // getifaddrs lists an interface once per address, so all of its addresses land in one
        // entry.
        const int index = static_cast<int>(if_nametoindex(a->ifa_name));
        InterfaceInfo& info = m_interfaces[index];
        info.name = a->ifa_name;
        const bool hasIpv4 = a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET;
        // Only the first IPv4 address that has a mask sets the broadcast; a broadcast already
        // stored, even from an earlier Refresh, is kept.
        if (!hasIpv4 || a->ifa_netmask == nullptr || info.broadcast != Ipv4Bytes{})
            continue;
        sockaddr_in address{};
        sockaddr_in mask{};
        std::memcpy(&address, a->ifa_addr, sizeof address);
        std::memcpy(&mask, a->ifa_netmask, sizeof mask);
        const uint32_t broadcast = address.sin_addr.s_addr | ~mask.sin_addr.s_addr;
        std::memcpy(info.broadcast.data(), &broadcast, 4);
    }
    freeifaddrs(list);
}
