#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "discovery/sq610/udp_discovery_engine.h"
#include "reply_builder.h"
#include "support/fake_network.h"

namespace {

Ipv4InterfaceAddress Interface(const char* name, Ipv4 address, bool up = true, bool loopback = false)
{
    return {name, up, loopback, address, 24};
}

// What the owner's callback saw, as the main window keeps it.
struct Owner {
    std::mutex lock;
    std::vector<DeviceRecord> records;
    int done = 0;
    std::chrono::steady_clock::time_point doneAt;
    std::stop_source active;

    // The owner sees the end of delivery through the done call.
    void WaitForDone()
    {
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (done > 0)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        FAIL() << "no done call";
    }

    DiscoverySink Sink()
    {
        return [this](const DeviceRecord* record, uint32_t code) {
            std::lock_guard<std::mutex> guard(lock);
            if (code == DISC_UDP_RECORD && record != nullptr)
                records.push_back(*record);
            if (code == DISC_UDP_DONE) {
                ++done;
                doneAt = std::chrono::steady_clock::now();
            }
        };
    }
};

class UdpDiscoveryEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder =
            std::filesystem::temp_directory_path() / ("tavrin-engine-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        logPath = (m_folder / "tavrin_u.txt").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    void WaitUntilDone(UdpDiscoveryEngine& engine)
    {
        for (int i = 0; i < 400 && engine.IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_FALSE(engine.IsRunning());
    }

    std::string ReadLog()
    {
        std::ifstream in(logPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string logPath;

private:
    std::filesystem::path m_folder;
};

TEST_F(UdpDiscoveryEngineTest, UsesOnlyUpNonLoopbackInterfacesWithoutExcludedWords)
{
    FakeNetwork network(SystemClock());
    network.interfaces = std::vector<Ipv4InterfaceAddress>{
        Interface("lo", {127, 0, 0, 1}, true, true),  Interface("lan0", {10, 77, 0, 1}),
        Interface("vpn-lab0", {10, 77, 9, 1}),        Interface("down0", {10, 77, 8, 1}, false),
        Interface("VirtualBox Host", {10, 77, 7, 1}),
    };
    UdpDiscoveryEngine engine(network, SystemClock(), logPath);
    ScanSettings settings;
    settings.scanFlags = ScanFlag::kUdp | ScanFlag::kUdpDeep;
    Owner owner;
    engine.Start(settings, owner.Sink(), owner.active.get_token());
    WaitUntilDone(engine);
    owner.WaitForDone();

    std::map<std::pair<Ipv4, Ipv4>, int> directed;
    for (const SentDatagram& d : network.Sent()) {
        EXPECT_EQ(d.from, (Ipv4{10, 77, 0, 1}));
        if (d.to != kIpv4LimitedBroadcast)
            ++directed[{d.from, d.to}];
    }
    // One group pass and one deep pass per address.
    EXPECT_EQ((directed[{{10, 77, 0, 1}, {10, 77, 0, 255}}]), 2);
    EXPECT_EQ(directed.size(), 1u);
    EXPECT_EQ(owner.done, 1);
}

TEST_F(UdpDiscoveryEngineTest, InterfaceListLimitsTheScan)
{
    FakeNetwork network(SystemClock());
    network.interfaces =
        std::vector<Ipv4InterfaceAddress>{Interface("lan0", {10, 77, 0, 1}), Interface("lan1", {10, 78, 0, 1})};
    UdpDiscoveryEngine engine(network, SystemClock(), logPath);
    ScanSettings settings;
    settings.scanFlags = ScanFlag::kUdp;
    engine.LimitToInterfaces({"lan1"});
    Owner owner;
    engine.Start(settings, owner.Sink(), owner.active.get_token());
    WaitUntilDone(engine);
    owner.WaitForDone();
    for (const SentDatagram& d : network.Sent())
        EXPECT_EQ(d.from, (Ipv4{10, 78, 0, 1}));
    EXPECT_FALSE(network.Sent().empty());
}

TEST_F(UdpDiscoveryEngineTest, DeliversEveryRecordAndLogsItWhenAsked)
{
    {
        std::ofstream old(logPath);
        old << "from an earlier scan\n";
    }
    FakeNetwork network(SystemClock());
    network.interfaces = std::vector<Ipv4InterfaceAddress>{Interface("lan0", {10, 77, 0, 1})};
    ReplyBuilder first, second;
    first.Add(Sq610Tag::Mac, std::vector<uint8_t>{0, 1, 2, 3, 4, 5})
        .Ipv4({10, 77, 0, 20})
        .Add(Sq610Tag::HttpPort, std::vector<uint8_t>{80, 0})
        .Add(Sq610Tag::Name, "Lobby");
    second.Add(Sq610Tag::Mac, std::vector<uint8_t>{0, 1, 2, 3, 4, 5})
        .Ipv4({10, 77, 0, 20})
        .Add(Sq610Tag::HttpPort, std::vector<uint8_t>{80, 0})
        .Add(Sq610Tag::Name, "Lobby");
    std::vector<uint8_t> datagram = first.bytes();
    datagram.insert(datagram.end(), second.bytes().begin(), second.bytes().end());
    network.ScheduleReply(0, datagram);

    UdpDiscoveryEngine engine(network, SystemClock(), logPath);

    ScanSettings settings;
    settings.scanFlags = ScanFlag::kUdp | ScanFlag::kSaveLog;
    Owner owner;
    engine.Start(settings, owner.Sink(), owner.active.get_token());
    WaitUntilDone(engine);
    owner.WaitForDone();

    EXPECT_EQ(owner.records.size(), 2u);  // the same device twice: merging is the list's work
    EXPECT_EQ(ReadLog(), "udp_ip=10.77.0.20_port=80_name=Lobby\nudp_ip=10.77.0.20_port=80_name=Lobby\n");

    UdpDiscoveryEngine quiet(network, SystemClock(), logPath);

    ScanSettings quietSettings;
    quietSettings.scanFlags = ScanFlag::kUdp;
    network.ScheduleReply(0, first.bytes());
    Owner other;
    quiet.Start(quietSettings, other.Sink(), other.active.get_token());
    WaitUntilDone(quiet);
    other.WaitForDone();
    EXPECT_EQ(other.records.size(), 1u);
    EXPECT_EQ(ReadLog(), "");  // emptied at the start, nothing written without the switch
}

TEST_F(UdpDiscoveryEngineTest, TheOwnersStopEndsDeliverySoon)
{
    FakeNetwork network(SystemClock());
    network.interfaces = std::vector<Ipv4InterfaceAddress>{Interface("lan0", {10, 77, 0, 1})};
    UdpDiscoveryEngine engine(network, SystemClock(), logPath);
    ScanSettings settings;
    settings.scanFlags = ScanFlag::kUdp;
    settings.scanSpeed = static_cast<int32_t>(ScanSpeed::Low);  // a pass of seconds
    Owner owner;
    engine.Start(settings, owner.Sink(), owner.active.get_token());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto cleared = std::chrono::steady_clock::now();
    owner.active.request_stop();
    WaitUntilDone(engine);
    owner.WaitForDone();
    std::lock_guard<std::mutex> guard(owner.lock);
    EXPECT_EQ(owner.done, 1);
    // The deliverer looks every 50 ms; a wide margin keeps a loaded machine from failing it.
    EXPECT_LT(owner.doneAt - cleared, std::chrono::milliseconds(500));
}

TEST_F(UdpDiscoveryEngineTest, DestructionStopsAScanInProgressAndCallsNoMore)
{
    FakeNetwork network(SystemClock());
    network.interfaces = std::vector<Ipv4InterfaceAddress>{Interface("lan0", {10, 77, 0, 1})};
    Owner owner;
    const auto begun = std::chrono::steady_clock::now();
    {
        UdpDiscoveryEngine engine(network, SystemClock(), logPath);
        ScanSettings settings;
        settings.scanFlags = ScanFlag::kUdp;
        settings.scanSpeed = static_cast<int32_t>(ScanSpeed::Low);
        engine.Start(settings, owner.Sink(), owner.active.get_token());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const int doneAfterDestruction = [&owner] {
        std::lock_guard<std::mutex> guard(owner.lock);
        return owner.done;
    }();
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(4500));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> guard(owner.lock);
    EXPECT_EQ(owner.done, doneAfterDestruction);
}

TEST(ExcludedInterfaceName, MatchesTheWordsInAnyCase)
{
    for (const char* name : {"VirtualBox Host-Only", "vmnet8-VMware", "vpn-lab0", "WSL", "Hyper-V Switch",
                             "tap-windows6", "AnyConnect", "Fortinet SSL", "pseudo0", "vboxnet0"})
        EXPECT_TRUE(IsExcludedInterfaceName(name)) << name;
    for (const char* name : {"eth0", "enp3s0", "wlan0", "lan0", "br-lab"})
        EXPECT_FALSE(IsExcludedInterfaceName(name)) << name;
}

}  // namespace
