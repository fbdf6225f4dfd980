/*
 * Tests UdpDiscoveryEngine against FakeNetwork. The cases cover which interfaces it scans,
 * delivery of every queued record before the single done call, the sender and interface attached
 * to each record, the optional log file, refusal of subnet network and broadcast addresses, and
 * stopping through the owner's stop token or destruction. Owner gathers sink calls under a mutex,
 * and the fixture gives each test its own temporary folder and log path. Tests start the engine,
 * wait for IsRunning to turn false, then wait for the done call before checking what was gathered.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "discovery/sq610/udp_discovery_engine.h"
#include "reply_builder.h"
#include "support/fake_network.h"

namespace {

// Builds a /24 address that is up and not loopback unless told otherwise.
Ipv4InterfaceAddress Interface(const char* name, Ipv4 address, bool up = true, bool loopback = false)
{
    return InterfaceAddress(name, address, 24, up, loopback);
}

// Builds one reply record whose MAC and address end in index, on lan0's /24, with port 80 given as
// two bytes.
std::vector<uint8_t> Camera(uint8_t index)
{
    ReplyBuilder reply;
    reply.Add(Sq610Tag::Mac, std::vector<uint8_t>{2, 0x77, 0, 0, 0, index})
        .Ipv4({10, 77, 0, index})
        .Add(Sq610Tag::HttpPort, std::vector<uint8_t>{80, 0});
    return reply.bytes();
}

// What a LAN that sends junk sends: mostly broken datagrams, every third one packed with
// records of one device.
std::vector<uint8_t> Junk(size_t i, size_t recordsPerPacked)
{
    if (i % 3 != 1)
        return std::vector<uint8_t>(1 + i % 1400, 0xA5);
    ReplyBuilder record;
    record.Add(Sq610Tag::Mac, std::vector<uint8_t>{2, 0x77, 0xff, 0xff, 0xff, 0xfe}).Ipv4({10, 77, 254, 254});
    std::vector<uint8_t> packed;
    for (size_t r = 0; r < recordsPerPacked; ++r)
        packed.insert(packed.end(), record.bytes().begin(), record.bytes().end());
    return packed;
}

// What the owner's callback saw, as the main window keeps it.
struct Owner {
    std::mutex lock;
    std::vector<DeviceRecord> records;
    int done = 0;
    std::chrono::steady_clock::time_point doneAt;
    // Its token goes to Start, and request_stop on it asks the engine to end the scan.
    std::stop_source active;

    // The owner sees the end of delivery through the done call.
    void WaitForDone()
    {
        // Polls every 25 ms for up to 400 rounds, about ten seconds, taking the lock only to read
        // done.
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (done > 0)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // FAIL returns from this function, so the failure is reported and the test goes on without
        // the done call.
        FAIL() << "no done call";
    }

    DiscoverySink Sink()
    {
        // Guarded by the lock because the test thread reads the same fields. Only record calls
        // that carry a record are kept, and each done call is counted and timed.
        return [this](const DeviceRecord* record, uint32_t code, const RecordOrigin&) {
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
        // The process id and test name keep the folder, and so the log, apart from other tests and
        // parallel runs.
        m_folder =
            std::filesystem::temp_directory_path() / ("tavrin-engine-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        logPath = (m_folder / "tavrin_u.txt").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    void WaitUntilDone(UdpDiscoveryEngine& engine)
    {
        // Polls IsRunning every 25 ms for about ten seconds; an engine still running after that
        // fails the test.
        for (int i = 0; i < 400 && engine.IsRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        ASSERT_FALSE(engine.IsRunning());
    }

    std::string ReadLog()
    {
        // Reads the whole log as bytes, so line endings are compared exactly.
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
    // Only lan0 qualifies: lo is loopback, down0 is down, and the remaining two are left out by
    // words in their names.
    network.interfaces = std::vector<Ipv4InterfaceAddress>{
        Interface("lo", {127, 0, 0, 1}, true, true),  Interface("lan0", {10, 77, 0, 1}),
        Interface("vpn-lab0", {10, 77, 9, 1}),        Interface("down0", {10, 77, 8, 1}, false),
        Interface("VirtualBox Host", {10, 77, 7, 1}),
    };
    UdpDiscoveryEngine engine(network, SystemClock(), logPath);
    ScanSettings settings;
    // kUdpDeep adds a deep pass next to the group pass.
    settings.scanFlags = ScanFlag::kUdp | ScanFlag::kUdpDeep;
    Owner owner;
    engine.Start(settings, owner.Sink(), owner.active.get_token());
    WaitUntilDone(engine);
    owner.WaitForDone();

    // Counts sends per source and destination, leaving out the limited broadcast.
    std::map<std::pair<Ipv4, Ipv4>, int> directed;
    for (const SentDatagram& d : network.Sent()) {
        EXPECT_EQ(d.from, (Ipv4{10, 77, 0, 1}));
        if (d.to != kIpv4LimitedBroadcast)
            ++directed[{d.from, d.to}];
    }
    // One group pass and one deep pass per address.
    EXPECT_EQ((directed[{{10, 77, 0, 1}, {10, 77, 0, 255}}]), 2);
    // There is no other directed destination, so no other interface was scanned.
    EXPECT_EQ(directed.size(), 1u);
    EXPECT_EQ(owner.done, 1);
}

// A named interface is used on purpose, even one the rule leaves out.
TEST_F(UdpDiscoveryEngineTest, InterfaceListLimitsTheScan)
{
    FakeNetwork network(SystemClock());
    network.interfaces = std::vector<Ipv4InterfaceAddress>{
        Interface("lan0", {10, 77, 0, 1}), Interface("lan1", {10, 78, 0, 1}), Interface("docker0", {172, 17, 0, 1})};
    UdpDiscoveryEngine engine(network, SystemClock(), logPath);
    ScanSettings settings;
    settings.scanFlags = ScanFlag::kUdp;
    // Set before Start; lan0 is present but not named, so it gets no sends.
    engine.LimitToInterfaces({"lan1", "docker0"});
    Owner owner;
    engine.Start(settings, owner.Sink(), owner.active.get_token());
    WaitUntilDone(engine);
    owner.WaitForDone();
    std::set<Ipv4> from;
    for (const SentDatagram& d : network.Sent())
        from.insert(d.from);
    EXPECT_EQ(from, (std::set<Ipv4>{{10, 78, 0, 1}, {172, 17, 0, 1}}));
}

// A LAN that sends junk: fifty good replies, then two thousand datagrams of which every third
// is packed with a hundred records. Everything queued before the scan's end reaches the
// owner before the done call, the good replies first.
TEST_F(UdpDiscoveryEngineTest, DeliversEveryQueuedRecordOfABurstBeforeTheDoneCall)
{
    FakeNetwork network(SystemClock());
    network.interfaces = std::vector<Ipv4InterfaceAddress>{Interface("lan0", {10, 77, 0, 1})};
    constexpr size_t kGood = 50;
    constexpr size_t kJunk = 2000;
    constexpr size_t kPerPacked = 100;
    // The good replies are queued first, so they should reach the sink ahead of any junk.
    for (size_t i = 1; i <= kGood; ++i)
        network.ScheduleReply(0, Camera(static_cast<uint8_t>(i)));
    size_t junkRecords = 0;
    for (size_t i = 0; i < kJunk; ++i) {
        network.ScheduleReply(0, Junk(i, kPerPacked));
        // Indices 1, 4, and so on up to 1999 are packed: 667 datagrams of 100 records, 66700
        // records in all.
        junkRecords += i % 3 == 1 ? kPerPacked : 0;
    }
    ASSERT_GT(junkRecords, 60000u);

    struct Counts {
        std::mutex lock;
        std::set<uint8_t> good;
        size_t first = 0;  // good ones among the first kGood
        size_t records = 0;
        size_t recordsAtDone = 0;
    } counts;
    std::stop_source active;
    // Snapshots the record count when done arrives, so any record delivered later would leave the
    // snapshot short of the final count.
    const DiscoverySink sink = [&counts](const DeviceRecord* record, uint32_t code, const RecordOrigin&) {
        std::lock_guard<std::mutex> guard(counts.lock);
        if (code == DISC_UDP_DONE) {
            counts.recordsAtDone = counts.records;
            return;
        }
        // Camera addresses have third octet 0, while the junk record has 254.
        const bool good = record->ipv4Address[2] == 0;
        if (good)
            counts.good.insert(record->ipv4Address[3]);
        // Counts good records among the first kGood delivered; a total equal to kGood means no
        // junk came before them.
        if (good && counts.records < kGood)
            ++counts.first;
        ++counts.records;
    };
    UdpDiscoveryEngine engine(network, SystemClock(), logPath);
    ScanSettings settings;
    settings.scanFlags = ScanFlag::kUdp;
    engine.Start(settings, sink, active.get_token());
    WaitUntilDone(engine);

    std::lock_guard<std::mutex> guard(counts.lock);
    EXPECT_EQ(counts.good.size(), kGood);
    EXPECT_EQ(counts.first, kGood);
    // The junk records all share one MAC, yet every one is counted, so the engine passes each
    // record through.
    EXPECT_EQ(counts.records, kGood + junkRecords);
    EXPECT_EQ(counts.recordsAtDone, counts.records);
}

TEST_F(UdpDiscoveryEngineTest, RecordsCarryTheSenderAndWhereTheyWereHeard)
{
    FakeNetwork network(SystemClock());
    Ipv4InterfaceAddress lan = Interface("lan0", {10, 77, 0, 1});
    lan.interfaceIndex = 2;
    Ipv4InterfaceAddress other = Interface("lan1", {10, 78, 0, 1});
    other.interfaceIndex = 3;
    network.interfaces = std::vector<Ipv4InterfaceAddress>{lan, other};
    // Heard on the pass's own interface; on the other card; from a socket that cannot tell.
    network.ScheduleReply(0, Camera(20), DatagramOrigin{{10, 77, 0, 20}, 4000, {10, 77, 0, 1}, 2});
    network.ScheduleReply(0, Camera(21), DatagramOrigin{{10, 78, 0, 21}, 4000, {10, 78, 0, 1}, 3});
    // This reply has no origin, so its record should get no sender and lan0, the pass's own
    // interface, as where it was heard.
    network.ScheduleReply(0, Camera(22));
    UdpDiscoveryEngine engine(network, SystemClock(), logPath);
    // Only lan0 is scanned, yet the record heard on lan1 keeps lan1 as its origin.
    engine.LimitToInterfaces({"lan0"});
    ScanSettings settings;
    settings.scanFlags = ScanFlag::kUdp;
    std::mutex lock;
    std::map<uint8_t, RecordOrigin> origins;
    engine.Start(settings,
                 [&](const DeviceRecord* record, uint32_t code, const RecordOrigin& origin) {
                     std::lock_guard<std::mutex> guard(lock);
                     if (code == DISC_UDP_RECORD)
                         origins[record->ipv4Address[3]] = origin;
                 },
                 {});
    WaitUntilDone(engine);

    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(origins.size(), 3u);
    EXPECT_EQ(origins[20].sender, (Ipv4{10, 77, 0, 20}));
    EXPECT_EQ(origins[20].heardOn, (HeardOn{{10, 77, 0, 1}, "lan0"}));
    EXPECT_EQ(origins[21].sender, (Ipv4{10, 78, 0, 21}));
    EXPECT_EQ(origins[21].heardOn, (HeardOn{{10, 78, 0, 1}, "lan1"}));
    EXPECT_FALSE(origins[22].sender);
    EXPECT_EQ(origins[22].heardOn, (HeardOn{{10, 77, 0, 1}, "lan0"}));
}

TEST_F(UdpDiscoveryEngineTest, DeliversEveryRecordAndLogsItWhenAsked)
{
    {
        // Leftover text that the first scan must replace.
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
    // Both records go in one datagram, so the engine must split it and deliver each.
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
    // One log line per delivered record, in the form udp_ip=..._port=..._name=..., with the
    // leftover line gone.
    EXPECT_EQ(ReadLog(), "udp_ip=10.77.0.20_port=80_name=Lobby\nudp_ip=10.77.0.20_port=80_name=Lobby\n");

    // A second engine on the same log path, without kSaveLog.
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

// A reply may claim any address; the network or broadcast address of a local subnet is no
// device's, whatever its last octet (here a /25).
TEST_F(UdpDiscoveryEngineTest, ARecordClaimingALocalSubnetsBroadcastIsRefused)
{
    FakeNetwork network(SystemClock());
    network.interfaces = std::vector<Ipv4InterfaceAddress>{InterfaceAddress("lan0", {10, 77, 0, 1}, 25)};
    network.ScheduleReply(0, Camera(127));
    network.ScheduleReply(0, Camera(126));
    UdpDiscoveryEngine engine(network, SystemClock(), logPath);
    ScanSettings settings;
    settings.scanFlags = ScanFlag::kUdp;
    Owner owner;
    engine.Start(settings, owner.Sink(), owner.active.get_token());
    WaitUntilDone(engine);
    owner.WaitForDone();
    ASSERT_EQ(owner.records.size(), 1u);
    EXPECT_EQ(owner.records[0].ipv4Address[3], 126);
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
    // Lets the pass get under way before the owner stops it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto cleared = std::chrono::steady_clock::now();
    // Stop is requested through the owner's token only; the engine is not destroyed and no other
    // engine call is made.
    owner.active.request_stop();
    WaitUntilDone(engine);
    owner.WaitForDone();
    std::lock_guard<std::mutex> guard(owner.lock);
    // Exactly one done call, even when the scan is stopped early.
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
        // The engine goes out of scope about 100 ms into a Low-speed pass, so its destructor must
        // end the scan.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Counts the done calls seen once the destructor has returned; a later callback would raise
    // this number.
    const int doneAfterDestruction = [&owner] {
        std::lock_guard<std::mutex> guard(owner.lock);
        return owner.done;
    }();
    // Setup, the 100 ms sleep and destruction together must finish within 4.5 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(4500));
    // Waits 200 ms for any late callback before comparing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> guard(owner.lock);
    EXPECT_EQ(owner.done, doneAfterDestruction);
}

}  // namespace
