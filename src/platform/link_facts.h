#pragma once
// What the kernel tells of a network interface beyond its flags, read from its folder under
// /sys/class/net: whether it is a tun or tap device, its device type, and for a bridge
// whether a network card (or a bond or VLAN over one) is among its ports.

#include <string>

#include "platform/datagram_network.h"

constexpr const char* kSysClassNet = "/sys/class/net";

// sysClassNet: /sys/class/net, or a folder of the same shape in tests. pointToPoint and
// noArp come from the interface flags, which the caller has.
LinkFacts ReadLinkFacts(const std::string& sysClassNet, const std::string& name, bool pointToPoint, bool noArp);
