// From which of the computer's addresses a set command for a device goes out: only where the
// device was heard, else the interfaces a scan would use, never VPNs or container networks.
#include <gtest/gtest.h>

#include "discovery/sq610/sq610_sender.h"
#include "support/fake_network.h"

namespace {

TEST(SetCommandSources, WhereTheDeviceWasHeardElseTheScansInterfaces)
{
    FakeClock clock;
    FakeNetwork network(clock);
    network.interfaces = std::vector<Ipv4InterfaceAddress>{InterfaceAddress("lo", {127, 0, 0, 1}, 8, true, true),
                                                           InterfaceAddress("eth0", {10, 77, 0, 1}),
                                                           InterfaceAddress("wlan0", {192, 168, 1, 5}),
                                                           InterfaceAddress("docker0", {172, 17, 0, 1}),
                                                           InterfaceAddress("tun0", {10, 8, 0, 2}),
                                                           InterfaceAddress("eth1", {10, 78, 0, 1}, 24, false)};
    const struct {
        const char* what;
        std::optional<HeardOn> heardOn;
        std::vector<Ipv4> from;
    } cases[] = {
        {"heard on wlan0", HeardOn{{192, 168, 1, 5}, "wlan0"}, {{192, 168, 1, 5}}},
        {"not known", std::nullopt, {{10, 77, 0, 1}, {192, 168, 1, 5}}},
        {"an address the computer no longer has", HeardOn{{10, 99, 0, 1}, "eth9"}, {{10, 77, 0, 1}, {192, 168, 1, 5}}},
        {"heard on an interface now down", HeardOn{{10, 78, 0, 1}, "eth1"}, {{10, 77, 0, 1}, {192, 168, 1, 5}}},
        // A scan named the container's interface on purpose and heard the device there.
        {"heard on docker0", HeardOn{{172, 17, 0, 1}, "docker0"}, {{172, 17, 0, 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetCommandSourceAddresses(network, c.heardOn), c.from) << c.what;
}

}  // namespace
