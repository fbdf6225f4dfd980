/*
 * Decides which interfaces a scan sends from by combining name matching with the link facts the
 * kernel reports. IsScanInterface drops interfaces that are down or loopback, then either honours
 * an explicit name list or asks IsVirtualOrVpnInterface. That check lets a bridge with a physical
 * port win before anything else, then tests the name case-insensitively against description words
 * and name prefixes, and finally the link facts: point-to-point, ARP-less, tun/tap, tunnel kinds
 * and portless bridges.
 */
#include "platform/scan_interfaces.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

// Words of the adapter descriptions of virtual machines and VPN clients.
constexpr const char* kExcludedWords[] = {"virtual", "vmware", "virtualbox",  "vbox",       "hyper-v", "wsl",
                                          "vpn",     "pseudo", "tap-windows", "anyconnect", "fortinet"};

// How Linux, container engines, hypervisors and VPN clients name their interfaces.
constexpr const char* kExcludedPrefixes[] = {"docker", "virbr", "br-",       "vmnet", "vboxnet", "tun",
                                             "tap",    "wg",    "tailscale", "zt",    "lxcbr",   "lxdbr",
                                             "podman", "cni",   "flannel",   "cali",  "veth"};

// Device types of tunnels: whatever lies behind them is not this LAN.
constexpr const char* kTunnelKinds[] = {"wireguard", "vxlan", "geneve", "gre", "gretap",
                                        "ipip",      "sit",   "ip6tnl", "ppp"};

// The cast to unsigned char keeps std::tolower defined for bytes above 127; "Docker0" becomes
// "docker0".
std::string Lower(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Checked first, so a bridge such as "br-1a2b" that has a network card among its ports is kept
// even though its name matches an excluded prefix.
bool CarriesTheLan(const LinkFacts& link)
{
    return link.bridge && link.bridgeHasPhysicalPort;
}

bool VirtualByKernel(const LinkFacts& link)
{
    if (link.pointToPoint || link.noArp || link.tunTap)
        return true;
    // Any kind listed in kTunnelKinds, such as "vxlan", is virtual whatever the interface is
    // called.
    if (std::find(std::begin(kTunnelKinds), std::end(kTunnelKinds), link.kind) != std::end(kTunnelKinds))
        return true;
    // A bridge without a physical port, such as one a hypervisor made under an ordinary name, is
    // still virtual.
    return link.bridge && !link.bridgeHasPhysicalPort;
}

}  // namespace

bool IsExcludedInterfaceName(const std::string& name)
{
    const std::string lower = Lower(name);
    // Words match anywhere in the name, so "VMware Network Adapter" matches "vmware".
    const bool word = std::any_of(std::begin(kExcludedWords), std::end(kExcludedWords),
                                  [&lower](const char* w) { return lower.find(w) != std::string::npos; });
    // rfind at position 0 tests for a prefix only: "tun0" is excluded, "eth0tun" is not.
    return word || std::any_of(std::begin(kExcludedPrefixes), std::end(kExcludedPrefixes),
                               [&lower](const char* p) { return lower.rfind(p, 0) == 0; });
}

bool IsVirtualOrVpnInterface(const Ipv4InterfaceAddress& address)
{
    if (CarriesTheLan(address.link))
        return false;
    return IsExcludedInterfaceName(address.interfaceName) || VirtualByKernel(address.link);
}

bool IsScanInterface(const Ipv4InterfaceAddress& address, const std::vector<std::string>& names)
{
    if (!address.up || address.loopback)
        return false;
    // An explicit list is matched exactly and case-sensitively and skips the virtual checks, but
    // down and loopback interfaces are still refused above.
    if (!names.empty())
        return std::find(names.begin(), names.end(), address.interfaceName) != names.end();
    return !IsVirtualOrVpnInterface(address);
}
