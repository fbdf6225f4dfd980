#pragma once
// Sending a set command: broadcast to every device, which takes it only when its MAC is the
// one named first. No answer comes back; the next scan shows whether it took effect.

#include <string>
#include <vector>

#include "discovery/sq610/sq610_codec.h"
#include "platform/datagram_network.h"

// The computer's own IPv4 addresses a command goes out from: those of the up, non-loopback
// interfaces (limited to the named interfaces when names is not empty).
std::vector<Ipv4> LocalIpv4Addresses(DatagramNetwork& network, const std::vector<std::string>& names = {});

// Broadcasts the command once from each address, to 255.255.255.255 port 4000 from port
// 3566. Returns how many addresses it went out from.
int BroadcastSetCommand(DatagramNetwork& network, const Sq610Command& command, const std::vector<Ipv4>& from);
