// Which interfaces a scan sends from: the name rule and the kernel's facts on Linux, a bridge
// that carries the LAN kept, and any interface when named on purpose.
#include <gtest/gtest.h>

#include "platform/scan_interfaces.h"
#include "support/fake_network.h"

namespace {

Ipv4InterfaceAddress With(const char* name, LinkFacts link = {})
{
    Ipv4InterfaceAddress address = InterfaceAddress(name, {10, 77, 0, 1});
    address.link = std::move(link);
    return address;
}

LinkFacts Bridge(bool cardPort)
{
    LinkFacts link;
    link.kind = "bridge";
    link.bridge = true;
    link.bridgeHasPhysicalPort = cardPort;
    return link;
}

LinkFacts Facts(bool pointToPoint, bool noArp, bool tunTap, const char* kind)
{
    LinkFacts link;
    link.pointToPoint = pointToPoint;
    link.noArp = noArp;
    link.tunTap = tunTap;
    link.kind = kind;
    return link;
}

TEST(ScanInterfaces, LeavesOutVirtualAndVpnInterfacesOfLinux)
{
    const struct {
        Ipv4InterfaceAddress address;
        bool scanned;
    } cases[] = {
        // Names given by container engines, hypervisors and VPN clients.
        {With("docker0"), false},
        {With("virbr0"), false},
        {With("br-3f2a9c1d7e21"), false},
        {With("vmnet8"), false},
        {With("vboxnet0"), false},
        {With("tun0"), false},
        {With("tap3"), false},
        {With("wg0"), false},
        {With("tailscale0"), false},
        {With("ztks57ab12"), false},
        {With("lxcbr0"), false},
        {With("podman1"), false},
        {With("veth1a2b3c"), false},
        // The adapter words, in any case.
        {With("VirtualBox Host-Only"), false},
        {With("vpn-lab0"), false},
        // The kernel's facts, whatever the name.
        {With("corp0", Facts(true, true, false, "")), false},
        {With("office", Facts(false, false, true, "")), false},
        {With("mesh", Facts(false, false, false, "wireguard")), false},
        {With("br0", Bridge(false)), false},
        // Cards, and bridges with a card among their ports (OpenWrt's br-lan too).
        {With("eth0"), true},
        {With("enp3s0"), true},
        {With("wlan0"), true},
        {With("eth0.10", Facts(false, false, false, "vlan")), true},
        {With("br0", Bridge(true)), true},
        {With("br-lan", Bridge(true)), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsScanInterface(c.address), c.scanned) << c.address.interfaceName;
}

TEST(ScanInterfaces, NamedInterfacesAreUsedWhateverTheyAre)
{
    const Ipv4InterfaceAddress docker = With("docker0");
    const Ipv4InterfaceAddress eth = With("eth0");
    EXPECT_TRUE(IsScanInterface(docker, {"docker0"}));
    EXPECT_FALSE(IsScanInterface(eth, {"docker0"}));
    EXPECT_FALSE(IsScanInterface(InterfaceAddress("docker0", {10, 77, 0, 1}, 24, false), {"docker0"}));
    EXPECT_FALSE(IsScanInterface(InterfaceAddress("lo", {127, 0, 0, 1}, 8, true, true), {"lo"}));
}

}  // namespace
