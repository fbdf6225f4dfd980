#pragma once
// Sending a set command: broadcast to every device, which takes it only when its MAC is the
// one named first. No answer comes back; the next scan shows whether it took effect.

#include <optional>
#include <string>
#include <vector>

#include "discovery/sq610/sq610_codec.h"
#include "discovery/store/record_origin.h"
#include "platform/datagram_network.h"

// The computer's own IPv4 addresses a command goes out from: those of the up, non-loopback
// interfaces (limited to the named interfaces when names is not empty).
std::vector<Ipv4> LocalIpv4Addresses(DatagramNetwork& network, const std::vector<std::string>& names = {});

// The local addresses to send a set command for one device from. The command carries the
// device password when authentication is on, and it is a broadcast: it goes out only where
// the device was heard (heardOn, kept by the device store and printed by tavrin-cli scan
// --json), as long as the computer still has that address; when that is not known, from the
// interfaces a scan would use (platform/scan_interfaces.h), never into VPNs and container
// networks.
std::vector<Ipv4> SetCommandSourceAddresses(DatagramNetwork& network, const std::optional<HeardOn>& heardOn);

// Broadcasts the command once from each address, to 255.255.255.255 port 4000 from port
// 3566. Returns how many addresses it went out from.
int BroadcastSetCommand(DatagramNetwork& network, const Sq610Command& command, const std::vector<Ipv4>& from);
