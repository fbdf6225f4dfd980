/*
 * Picks the computer's IPv4 addresses to send from and broadcasts a set command from each, with
 * one socket per address.
 */
#include "discovery/sq610/sq610_sender.h"

#include <algorithm>

#include "discovery/sq610/udp_scan_pass.h"
#include "platform/scan_interfaces.h"

std::vector<Ipv4> LocalIpv4Addresses(DatagramNetwork& network, const std::vector<std::string>& names)
{
    std::vector<Ipv4> addresses;
    const auto interfaces = network.Ipv4Interfaces();
    if (!interfaces)
        return addresses;
    for (const Ipv4InterfaceAddress& i : *interfaces) {
        // Down and loopback interfaces are never used, even when named.
        if (!i.up || i.loopback)
            continue;
        if (!names.empty() && std::find(names.begin(), names.end(), i.interfaceName) == names.end())
            continue;
        addresses.push_back(i.address);
    }
    return addresses;
}

std::vector<Ipv4> SetCommandSourceAddresses(DatagramNetwork& network, const std::optional<HeardOn>& heardOn)
{
    std::vector<Ipv4> addresses;
    const auto interfaces = network.Ipv4Interfaces();
    if (!interfaces)
        return addresses;
    // An exact match with the address the device was heard on wins alone; if that address is gone,
    // the scan-interface list is used instead.
    if (heardOn) {
        for (const Ipv4InterfaceAddress& i : *interfaces) {
            if (i.up && !i.loopback && i.address == heardOn->localAddress)
                return {i.address};
        }
    }
    for (const Ipv4InterfaceAddress& i : *interfaces) {
        if (IsScanInterface(i))
            addresses.push_back(i.address);
    }
    return addresses;
}

int BroadcastSetCommand(DatagramNetwork& network, const Sq610Command& command, const std::vector<Ipv4>& from)
{
    int sent = 0;
    for (const Ipv4& local : from) {
        // A new socket per address, bound to that address, picks the interface the broadcast
        // leaves by; an address whose socket cannot be set up or bound is skipped and not counted.
        auto socket = network.OpenUdpSocket();
        // Shared with a scan pass that sends from the same port meanwhile.
        if (!socket || !socket->SetBroadcast(true) || !socket->SetReuseAddress(true) ||
            !socket->Bind(local, kSq610LocalPort))
            continue;
        if (socket->SendTo(command.data(), command.size(), kIpv4LimitedBroadcast, kSq610DevicePort))
            ++sent;
    }
    return sent;
}
