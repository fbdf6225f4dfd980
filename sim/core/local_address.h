#pragma once
// Takes an IPv4 address off the namespace's interface (netlink), so that the kernel stops
// answering ARP and TCP for it: what a camera that was unplugged leaves behind. Needs
// CAP_NET_ADMIN, which the lab's root has.

#include <string>

#include "sim/core/device_profile.h"

// False with error when the namespace does not have the address or will not let it go.
bool RemoveLocalAddress(const Ipv4Bytes& address, std::string& error);
