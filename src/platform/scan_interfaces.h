#pragma once
// Which of the computer's interfaces a scan sends from. Virtual machines', containers' and
// VPNs' interfaces do not reach the site's devices: scanning them costs a full pass each and
// sends discovery broadcasts into networks that are not the LAN. A bridge with a network card
// among its ports carries the LAN and is kept, whatever its name. An interface named on
// purpose (tavrin-cli scan --interface) is used whatever it is.

#include <string>
#include <vector>

#include "platform/datagram_network.h"

// Words of adapter descriptions (any case) and the name beginnings Linux gives the interfaces
// of virtual machines, containers and VPNs (docker0, virbr0, br-1a2b..., vmnet8, vboxnet0,
// tun0, tap0, wg0, tailscale0, zt..., lxcbr0, podman0...).
bool IsExcludedInterfaceName(const std::string& name);

// The name rule and the kernel's facts: point-to-point and ARP-less links, tun and tap
// devices, tunnels, and bridges without a network card behind them.
bool IsVirtualOrVpnInterface(const Ipv4InterfaceAddress& address);

// Up, not loopback and, unless names lists it, not virtual or VPN; with names not empty, only
// the interfaces it lists.
bool IsScanInterface(const Ipv4InterfaceAddress& address, const std::vector<std::string>& names = {});
