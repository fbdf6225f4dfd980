/*
 * Runs the ONVIF discovery engine end to end over fake network, ARP, deep-probe and clock
 * services, and also tests two of its helper functions on their own. Each fixture test builds an
 * engine from the fixture's services and starts it with the fixture's settings, an Owner's sink
 * and the Owner's stop token. It then polls until the engine has stopped and reported its end. The
 * Owner collects delivered records under its lock and counts end reports, so a test can check
 * which devices came through and that the end came once. The device map and the log file belong to
 * the fixture, so they outlive each engine built from them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "discovery/onvif/onvif_discovery_engine.h"
#include "discovery/onvif/onvif_log_lines.h"
#include "discovery/onvif/onvif_multicast_probe.h"
#include "support/fake_network.h"
#include "support/onvif_fakes.h"

namespace {

// Builds a bare ProbeMatch carrying only the three tags the tests vary (endpoint address, one name
// scope, XAddrs) and returns it as raw datagram bytes for FakeNetwork::ScheduleReply.
std::vector<uint8_t> MatchDatagram(const std::string& id, const std::string& name, const std::string& xaddrs)
{
    const std::string text = "<d:ProbeMatch><wsa:Address>urn:uuid:" + id +
                             "</wsa:Address><d:Scopes>onvif://www.onvif.org/name/" + name + "</d:Scopes><d:XAddrs>" +
                             xaddrs + "</d:XAddrs></d:ProbeMatch>";
    return {text.begin(), text.end()};
}

// Stands in for the engine's owner. The sink lambda captures this, so every test declares its
// Owner before the engine it feeds, and the engine is destroyed first at scope end.
struct Owner {
    std::mutex lock;
    std::vector<DeviceRecord> records;
    int done = 0;
    // Its token goes to Start, and request_stop on it is the owner-side way to end a scan.
    std::stop_source active;

    DiscoverySink Sink()
    {
        // Runs on the engine's thread, hence the lock. The record is copied out because only a
        // pointer is passed. A code whose null-ness does not match, and any other code, is
        // ignored.
        return [this](const DeviceRecord* record, uint32_t code, const RecordOrigin&) {
            std::lock_guard<std::mutex> guard(lock);
            if (code == DISC_ONVIF_RECORD && record != nullptr)
                records.push_back(*record);
            if (code == DISC_ONVIF_DONE && record == nullptr)
                ++done;
        };
    }
    // Returns a sorted copy, so comparisons do not depend on the order in which records arrived.
    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> names;
        for (const DeviceRecord& r : records)
            names.emplace_back(r.name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

class OnvifEngineTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Only veth0 and veth2 are usable: lo is loopback and veth1 has no address. The deep-scan
        // test expects .255 broadcasts for both, so the default prefix here gives /24 subnets.
        network.interfaces = std::vector<Ipv4InterfaceAddress>{
            InterfaceAddress("lo", {127, 0, 0, 1}, 8, true, true), InterfaceAddress("veth0", {10, 77, 0, 1}),
            InterfaceAddress("veth1", {0, 0, 0, 0}, 0, false), InterfaceAddress("veth2", {192, 168, 3, 7})};
        // The MAC vendor tables decide which ARP answers pass the vendor check.
        ranges = *LoadMacRanges(TAVRIN_MAC_RANGES_FILE);
    }

    std::unique_ptr<OnvifDiscoveryEngine> MakeEngine(uint32_t extraFlags = 0)
    {
        // Settings are read at Start, not here, so a test that sets scanSpeed after MakeEngine
        // still has it applied.
        settings.scanFlags =
            ScanFlag::kOnvif | ScanFlag::kAlwaysSet | ScanFlag::kArpLookup | ScanFlag::kSaveLog | extraFlags;
        // The fixture's device map is passed by reference, so a second engine in the same test
        // sees what the first one stored.
        return std::make_unique<OnvifDiscoveryEngine>(
            OnvifEngineServices{network, clock, arp, deviceMap, deepProbe, ranges, PathOf(kOnvifLogName)});
    }

    static void WaitUntilDone(OnvifDiscoveryEngine& engine, Owner& owner)
    {
        // Polls up to 2000 times at 5 ms of real time, about 10 s. Both conditions are read under
        // the owner's lock so the sink's writes are seen whole, and done > 0 is required as well
        // as !IsRunning so an engine that stops without reporting its end fails.
        for (int i = 0; i < 2000; ++i) {
            {
                std::lock_guard<std::mutex> guard(owner.lock);
                if (!engine.IsRunning() && owner.done > 0)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FAIL() << "the engine did not end";
    }

    // A 6.5 s listening lasts 325 ms. At 65 ms, one stall of the engine's thread on a loaded
    // machine ended the listening before it had read the scheduled matches.
    ScaledClock clock{20};
    FakeNetwork network{clock};
    FakeArp arp;
    OnvifDeviceMap deviceMap;
    std::shared_ptr<FakeDeepProbe> deepProbe = std::make_shared<FakeDeepProbe>(clock);
    MacRangeTables ranges;
    ScanSettings settings;
};

}  // namespace

TEST(OnvifEngineParts, LocalAddressListLeavesOutUnsetAndLoopbackAddresses)
{
    const std::vector<Ipv4InterfaceAddress> interfaces = {
        InterfaceAddress("lo", {127, 0, 0, 1}, 8, true, true), InterfaceAddress("eth0", {10, 77, 0, 1}, 20),
        InterfaceAddress("eth1", {0, 0, 0, 0}, 0, false), InterfaceAddress("vpn0", {172, 20, 0, 1}, 32, false)};
    const auto all = LocalAddressList(interfaces, {});
    ASSERT_EQ(all.size(), 2u);  // no interface is excluded by its name
    EXPECT_EQ(all[0].mask, (Ipv4{255, 255, 240, 0}));
    EXPECT_EQ(all[1].mask, (Ipv4{255, 255, 255, 255}));
    // The second argument names interfaces to exclude, so naming vpn0 leaves only eth0.
    EXPECT_EQ(LocalAddressList(interfaces, {"vpn0"}).size(), 1u);
}

// The subnet's own directed broadcast, whatever the address's class says.
TEST(OnvifEngineParts, DeepBroadcastAddresses)
{
    const struct {
        Ipv4 address;
        int prefix;
        Ipv4 broadcast;
    } cases[] = {
        {{10, 77, 0, 1}, 24, {10, 77, 0, 255}},     {{10, 1, 2, 3}, 8, {10, 255, 255, 255}},
        {{192, 168, 4, 9}, 24, {192, 168, 4, 255}}, {{192, 168, 4, 9}, 22, {192, 168, 7, 255}},
        {{172, 16, 3, 4}, 16, {172, 16, 255, 255}}, {{172, 20, 3, 4}, 24, {172, 20, 3, 255}},
        {{100, 64, 5, 6}, 25, {100, 64, 5, 127}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeepBroadcastAddress({c.address, MaskOfPrefix(c.prefix)}), c.broadcast)
            << static_cast<int>(c.address[0]) << " /" << c.prefix;
}

TEST_F(OnvifEngineTest, MulticastMatchesBecomeRecordsAndTheEndIsReportedOnce)
{
    arp.Set({10, 77, 0, 20}, kMakerMac);
    arp.Set({10, 77, 0, 21}, kOtherVendorMac);
    network.ScheduleReply(100, MatchDatagram("a", "Maker", "http://10.77.0.20/onvif/device_service"));
    network.ScheduleReply(200, MatchDatagram("b", "Other", "http://10.77.0.21/onvif/device_service"));
    network.ScheduleReply(300, MatchDatagram("c", "Far", "http://10.99.0.21/onvif/device_service"));
    Owner owner;
    auto engine = MakeEngine();
    // These are veth0 and veth2, from the SetUp interface list.
    EXPECT_EQ(engine->LocalAddresses().size(), 2u);
    engine->Start(settings, owner.Sink(), owner.active.get_token());
    WaitUntilDone(*engine, owner);
    EXPECT_EQ(owner.Names(), std::vector<std::string>{"Maker"});
    // Exactly one end report, despite three matches and the map step.
    EXPECT_EQ(owner.done, 1);
    EXPECT_EQ(deviceMap.size(), 3u);
    EXPECT_TRUE(deepProbe->Targets().empty());  // no deep scan without its option
    const std::string log = ReadFile(PathOf(kOnvifLogName));
    // A log line is written for each host looked at, whether or not it becomes a record, which is
    // why Far appears here too.
    EXPECT_NE(log.find("on2_ip=10.77.0.20_port=80_name=Maker\n"), std::string::npos);
    EXPECT_NE(log.find("on2_ip=10.99.0.21_port=80_name=Far\n"), std::string::npos);
}

TEST_F(OnvifEngineTest, DeviceMapOutlivesTheEngineAndArpKeepsAbsentDevicesOut)
{
    arp.Set({10, 77, 0, 20}, kMakerMac);
    network.ScheduleReply(100, MatchDatagram("a", "Maker", "http://10.77.0.20/onvif/device_service"));
    {
        Owner owner;
        auto engine = MakeEngine();
        engine->Start(settings, owner.Sink(), owner.active.get_token());
        WaitUntilDone(*engine, owner);
        EXPECT_EQ(owner.Names(), std::vector<std::string>{"Maker"});
    }
    {
        Owner owner;  // silent network: the map alone offers the device again
        auto engine = MakeEngine();
        engine->Start(settings, owner.Sink(), owner.active.get_token());
        WaitUntilDone(*engine, owner);
        EXPECT_EQ(owner.Names(), std::vector<std::string>{"Maker"});
    }
    // With ARP emptied, the map still offers the Maker entry, but no ARP answer comes back, so
    // nothing is delivered.
    arp.table.clear();
    Owner owner;
    auto engine = MakeEngine();
    engine->Start(settings, owner.Sink(), owner.active.get_token());
    WaitUntilDone(*engine, owner);
    EXPECT_TRUE(owner.Names().empty());
}

TEST_F(OnvifEngineTest, DeepScanProbesGroupThenBroadcastsAndListsMatches)
{
    arp.Set({10, 77, 0, 30}, kMakerMac);
    // Only the group address has canned answers; the broadcast targets return nothing.
    deepProbe->answers[kWsDiscoveryGroup] = {
        {"http://10.77.0.30/onvif/device_service", "onvif://www.onvif.org/name/Deep", "urn:uuid:m1"},
        {"http://10.77.0.31/onvif/device_service", nullptr, "urn:uuid:m2"},  // no scope text: not queued
    };
    Owner owner;
    auto engine = MakeEngine(ScanFlag::kOnvifDeep);
    engine->Start(settings, owner.Sink(), owner.active.get_token());
    WaitUntilDone(*engine, owner);
    const std::vector<Ipv4> round = {kWsDiscoveryGroup, {10, 77, 0, 255}, {192, 168, 3, 255}};
    std::vector<Ipv4> expected;
    for (int i = 0; i < kDeepScanRounds; ++i)
        expected.insert(expected.end(), round.begin(), round.end());
    EXPECT_EQ(deepProbe->Targets(), expected);
    // The same match arrives in each round; the list merges them.
    const auto names = owner.Names();
    ASSERT_FALSE(names.empty());
    EXPECT_TRUE(std::all_of(names.begin(), names.end(), [](const std::string& n) { return n == "Deep"; }));
    // Deep-scan matches log with the on1 prefix, where the multicast test above logs on2.
    EXPECT_NE(ReadFile(PathOf(kOnvifLogName)).find("on1_ip=10.77.0.30_port=80_name=Deep\n"), std::string::npos);
}

TEST_F(OnvifEngineTest, StopEndsTheScanPromptly)
{
    Owner owner;
    auto engine = MakeEngine(ScanFlag::kOnvifDeep);
    // Speed 2 means three bursts and 6.5 s of listening, so a stop that was ignored would show as
    // a long run; the stop must come before any deep probe goes out.
    settings.scanSpeed = 2;
    engine->Start(settings, owner.Sink(), owner.active.get_token());
    engine->RequestStop();
    WaitUntilDone(*engine, owner);
    EXPECT_TRUE(deepProbe->Targets().empty());
    EXPECT_EQ(owner.done, 1);
}

TEST_F(OnvifEngineTest, TheOwnersStopEndsTheMatchWorker)
{
    Owner owner;
    auto engine = MakeEngine(ScanFlag::kOnvifDeep);
    engine->Start(settings, owner.Sink(), owner.active.get_token());
    // The stop comes through the owner's token rather than RequestStop, and the end is still
    // reported once.
    owner.active.request_stop();
    WaitUntilDone(*engine, owner);
    EXPECT_EQ(owner.done, 1);
}

TEST_F(OnvifEngineTest, DestroyingARunningEngineIsBoundedAndSilentAfterwards)
{
    Owner owner;
    auto engine = MakeEngine(ScanFlag::kOnvifDeep);
    settings.scanSpeed = 2;
    engine->Start(settings, owner.Sink(), owner.active.get_token());
    const auto before = std::chrono::steady_clock::now();
    // Destruction while running must stop and finish within 5 s of real time. owner is declared
    // before engine, so the sink's captured pointer stays valid until the engine is gone.
    engine.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // The count may be 0 or 1: the end may be reported during teardown or not at all, but never
    // twice.
    std::lock_guard<std::mutex> guard(owner.lock);
    const int doneAtDestruction = owner.done;
    EXPECT_LE(doneAtDestruction, 1);
}
