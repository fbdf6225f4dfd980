// The kernel's facts about an interface, read from a folder shaped like /sys/class/net.
#include "platform/link_facts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

class LinkFactsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() / ("tavrin-sysnet-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_root);
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // An interface folder; card: a device behind it; devtype: its uevent's DEVTYPE.
    void Interface(const std::string& name, bool card = false, const std::string& devtype = "")
    {
        std::filesystem::create_directories(m_root / name);
        std::ofstream(m_root / name / "uevent")
            << "INTERFACE=" << name << "\n"
            << (devtype.empty() ? "" : "DEVTYPE=" + devtype + "\n") << "IFINDEX=7\n";
        if (card)
            std::filesystem::create_directories(m_root / name / "device");
    }
    void Port(const std::string& bridge, const std::string& port)
    {
        std::filesystem::create_directories(m_root / bridge / "brif" / port);
    }
    void Lower(const std::string& upper, const std::string& lower)
    {
        std::filesystem::create_directories(m_root / upper / ("lower_" + lower));
    }
    LinkFacts Read(const std::string& name) { return ReadLinkFacts(m_root.string(), name, false, false); }

    std::filesystem::path m_root;
};

TEST_F(LinkFactsTest, TellsTunnelsBridgesAndWhatABridgeCarries)
{
    Interface("eth0", true);
    Interface("eth1", true);
    Interface("tun0");
    std::ofstream(m_root / "tun0" / "tun_flags") << "0x1001\n";
    Interface("wg0", false, "wireguard");
    Interface("docker0", false, "bridge");
    Interface("veth9", false);
    Port("docker0", "veth9");
    Interface("br0", false, "bridge");
    Port("br0", "veth9");
    Port("br0", "eth0");
    // A bridge over a bond over the second card, as servers have it.
    Interface("bond0", false, "bond");
    Lower("bond0", "eth1");
    Interface("br1", false, "bridge");
    Port("br1", "bond0");

    EXPECT_TRUE(Read("tun0").tunTap);
    EXPECT_EQ(Read("wg0").kind, "wireguard");
    EXPECT_FALSE(Read("eth0").bridge);
    EXPECT_EQ(Read("eth0").kind, "");
    EXPECT_TRUE(Read("docker0").bridge);
    EXPECT_FALSE(Read("docker0").bridgeHasPhysicalPort);
    EXPECT_TRUE(Read("br0").bridgeHasPhysicalPort);
    EXPECT_TRUE(Read("br1").bridgeHasPhysicalPort);
    // The flags come from the caller; a missing folder or a name that leaves it tells nothing.
    EXPECT_TRUE(ReadLinkFacts(m_root.string(), "ppp0", true, true).pointToPoint);
    EXPECT_FALSE(Read("../eth0").bridge);
    EXPECT_EQ(Read("gone0").kind, "");
}

}  // namespace
