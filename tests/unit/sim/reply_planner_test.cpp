/*
 * Tests for the reply planner and the device generator. Each planner test builds devices with
 * `GenerateDevices`, plans replies against one fixed request, and checks the datagrams `Plan`
 * returns. The checks cover destination, source, due time, junk marking, and how many records the
 * scanner's codec can decode from each datagram. A `ReplyPlanner` keeps state from one `Plan` call
 * to the next, which the drop and skip tests rely on by planning the same devices several times.
 * The last test checks that generated addresses skip .255 and .0 and that MACs come from the
 * device's position.
 */
#include <gtest/gtest.h>

#include <set>

#include <vector>

#include "discovery/sq610/sq610_codec.h"
#include "sim/core/device_generator.h"
#include "sim/udp/reply_planner.h"
#include "sim/udp/sq610_reply_encoder.h"

namespace {

// Due times are compared exactly against this instant, so each request carries it as `now`.
const SimClock::time_point kNow{std::chrono::seconds(1000)};

// The unicast case expects port 8864 at the sender's address, not this sender port 3566. Tests
// copy this context and change single fields.
RequestContext Request()
{
    RequestContext r;
    r.sender = {{10, 77, 0, 1}, 3566};
    r.directedBroadcast = {10, 77, 0, 255};
    r.interfaceIndex = 2;
    r.now = kNow;
    return r;
}

// Only the count is set, so addresses follow the generator's defaults. The first test shows the
// second device gets source 10.77.1.2.
std::vector<DeviceProfile> Devices(uint32_t n)
{
    GenerateOptions g;
    g.count = n;
    return GenerateDevices(g);
}

// Records that split out but fail to decode are not counted, so a garbage or unusable datagram
// gives 0.
size_t RecordsIn(const OutgoingDatagram& d)
{
    size_t n = 0;
    SplitReplyRecords(d.bytes.data(), d.bytes.size(), [&](const uint8_t* r, size_t len) {
        DeviceRecord rec{};
        n += DecodeReplyRecord(r, len, &rec) ? 1 : 0;
    });
    return n;
}

TEST(ReplyPlanner, OneDatagramPerDeviceToTheGroupAtOnceByDefault)
{
    // With default packing and scenario, every reply goes out at `kNow`, one record per datagram,
    // to `kAllHostsGroup` on `kReplyPort`.
    ReplyPlanner planner({}, {}, 1);
    const auto plan = planner.Plan(Devices(3), Request());
    ASSERT_EQ(plan.size(), 3u);
    for (const auto& d : plan) {
        EXPECT_EQ(d.destination, (Endpoint{kAllHostsGroup, kReplyPort}));
        EXPECT_EQ(d.due, kNow);
        EXPECT_EQ(RecordsIn(d), 1u);
        EXPECT_EQ(d.interfaceIndex, 2);
    }
    // The datagram's source is the device's own address, here the second generated device.
    EXPECT_EQ(plan[1].source, (Ipv4Bytes{10, 77, 1, 2}));
}

TEST(ReplyPlanner, RoutesByFirmwareKind)
{
    const struct {
        ReplyRoute route;
        Endpoint expected;
    } cases[] = {
        {ReplyRoute::Multicast, {{224, 0, 0, 1}, 8864}},
        {ReplyRoute::Broadcast, {{255, 255, 255, 255}, 8864}},
        {ReplyRoute::DirectedBroadcast, {{10, 77, 0, 255}, 8864}},
        {ReplyRoute::Unicast, {{10, 77, 0, 1}, 8864}},
    };
    // The port is 8864 for every route. Only the address changes with the route.
    for (const auto& c : cases)
        EXPECT_EQ(ReplyDestination(c.route, Request()), c.expected) << static_cast<int>(c.route);
    RequestContext unknownInterface = Request();
    // An empty directed-broadcast address makes the route fall back to `kLimitedBroadcast`.
    unknownInterface.directedBroadcast = {};
    EXPECT_EQ(ReplyDestination(ReplyRoute::DirectedBroadcast, unknownInterface).address, kLimitedBroadcast);
}

TEST(ReplyPlanner, PacksRecordsThatShareTimeAndDestination)
{
    auto devices = Devices(5);
    devices[2].scenarioOverride.route = ReplyRoute::Unicast;
    // The first value caps records per datagram at 3, so four group replies split as 3 and 1.
    ReplyPlanner planner({3, 0}, {}, 1);
    const auto plan = planner.Plan(devices, Request());
    // The unicast one alone (its address sorts first), then four to the group as three and one.
    std::vector<size_t> sizes;
    for (const auto& d : plan) {
        // The `records` field must agree with what actually decodes from the bytes.
        EXPECT_EQ(RecordsIn(d), d.records);
        sizes.push_back(d.records);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 3, 1}));
}

TEST(ReplyPlanner, DropEveryNthCountsPerDevice)
{
    ReplyScenario scenario;
    // Each device counts requests on its own. Both devices answer pass 1, both are dropped on pass
    // 2, and both answer again on pass 3.
    scenario.dropEvery = 2;
    ReplyPlanner planner({}, scenario, 1);
    const auto devices = Devices(2);
    EXPECT_EQ(planner.Plan(devices, Request()).size(), 2u);
    EXPECT_EQ(planner.Plan(devices, Request()).size(), 0u);
    EXPECT_EQ(planner.Plan(devices, Request()).size(), 2u);
}

// A device that misses the first pass, a host that owns an address without being a
// device, and a device that has left the LAN.
TEST(ReplyPlanner, WhoAnswersWhichRequest)
{
    auto devices = Devices(4);
    // This device stays silent for the first two requests and answers the third.
    devices[1].scenarioOverride.skipRequests = 2;
    devices[2].answersSq610 = false;
    devices[3].left = true;
    ReplyPlanner planner({}, {}, 1);
    // Collects the last octet of each datagram's source. The source is optional and dereferenced
    // here, so every planned reply must carry one.
    const auto sources = [&] {
        std::vector<int> last;
        for (const auto& d : planner.Plan(devices, Request()))
            last.push_back((*d.source)[3]);
        return last;
    };
    EXPECT_EQ(sources(), std::vector<int>{1});
    EXPECT_EQ(sources(), std::vector<int>{1});
    EXPECT_EQ(sources(), (std::vector<int>{1, 2}));
}

// A LAN that sends junk: the good replies first, then the burst, paced like them; the
// packed datagrams hold records the scanner takes in, the rest nothing it can use.
TEST(ReplyPlanner, JunkFollowsTheGoodReplies)
{
    auto devices = Devices(3);
    // Even though device 0 is delayed 40 ms, all three good replies still come before the 20 junk
    // datagrams.
    devices[0].scenarioOverride.delayMs = 40;
    PackingSettings packing;
    packing.paceMicros = 10;
    packing.junkDatagrams = 20;
    packing.junkRecords = 300;
    ReplyPlanner planner(packing, {}, 1);
    const auto plan = planner.Plan(devices, Request());
    // 3 good replies plus 20 junk datagrams give 23.
    ASSERT_EQ(plan.size(), 23u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(plan[i].junk);
        EXPECT_EQ(RecordsIn(plan[i]), 1u);
    }
    size_t junkRecords = 0;
    for (size_t i = 3; i < plan.size(); ++i) {
        const OutgoingDatagram& d = plan[i];
        EXPECT_TRUE(d.junk);
        // For i = 3 this compares the first junk datagram with the last good reply, so junk is
        // paced after it.
        EXPECT_GT(d.due, plan[i - 1].due);
        EXPECT_EQ(RecordsIn(d), d.records) << i;
        junkRecords += d.records;
        const uint32_t index = static_cast<uint32_t>(i - 3);
        // Junk index 19 satisfies both 19 % 10 == 9 and 19 % 3 == 1. The oversized branch is
        // checked first, and the packed list stops at 16.
        if (index % 10 == 9) {
            EXPECT_EQ(d.bytes.size(), kJunkOversizedBytes);
        } else if (index % 3 != 1) {
            EXPECT_LE(d.bytes.size(), 1472u);
        }
    }
    // Six packed datagrams of 300 records each give 1800.
    EXPECT_EQ(junkRecords, 6u * 300) << "indices 1, 4, 7, 10, 13 and 16 are packed";
    DeviceRecord junk{};
    // `plan[4]` is junk index 1, a packed one. Only the last decoded record stays in `junk`, and
    // its MAC must be `kJunkMac`.
    SplitReplyRecords(plan[4].bytes.data(), plan[4].bytes.size(),
                      [&](const uint8_t* r, size_t n) { DecodeReplyRecord(r, n, &junk); });
    EXPECT_EQ(std::vector<uint8_t>(junk.mac, junk.mac + 6), std::vector<uint8_t>(kJunkMac.begin(), kJunkMac.end()));

    // A flood of forged devices: every packed record has a MAC of its own.
    std::set<std::vector<uint8_t>> macs;
    for (uint32_t index : {1u, 4u}) {
        // With the last argument true, each record should carry a distinct MAC. Two datagrams of
        // 300 records then give 600 set entries.
        const auto flood = JunkDatagram(index, 300, 1, true);
        SplitReplyRecords(flood.data(), flood.size(), [&](const uint8_t* r, size_t n) {
            DeviceRecord forged{};
            if (DecodeReplyRecord(r, n, &forged))
                macs.insert(std::vector<uint8_t>(forged.mac, forged.mac + 6));
        });
    }
    EXPECT_EQ(macs.size(), 600u);
}

TEST(ReplyPlanner, DelaysAndPacingSetTheDueTimes)
{
    auto devices = Devices(3);
    // Device 0's base delay of 500 ms makes it the latest reply.
    devices[0].scenarioOverride.delayMs = 500;
    ReplyScenario scenario;
    scenario.delayJitterMs = 100;
    // One record per datagram with 1000 µs pacing. The bound of 602 is 500 ms, plus up to 100 ms
    // of jitter, plus two 1 ms gaps.
    ReplyPlanner planner({1, 1000}, scenario, 7);
    const auto plan = planner.Plan(devices, Request());
    ASSERT_EQ(plan.size(), 3u);
    for (size_t i = 1; i < plan.size(); ++i)
        EXPECT_LE(plan[i - 1].due, plan[i].due);
    // The delayed device comes last, between 500 and 600 ms plus two pacing gaps.
    EXPECT_GE(plan[2].due, kNow + std::chrono::milliseconds(500));
    EXPECT_LE(plan[2].due, kNow + std::chrono::milliseconds(602));
    EXPECT_EQ(RecordsIn(plan[2]), 1u);
}

TEST(ReplyPlanner, GarbageIsNeverPackedWithRecords)
{
    auto devices = Devices(3);
    // Plan size 3 with garbage at index 1 shows that the two good records on either side are not
    // merged, even with room for 10.
    devices[1].scenarioOverride.malformed = Malformation::Garbage;
    ReplyPlanner planner({10, 0}, {}, 1);
    const auto plan = planner.Plan(devices, Request());
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[1].records, 0u);
    EXPECT_EQ(RecordsIn(plan[0]) + RecordsIn(plan[1]) + RecordsIn(plan[2]), 2u);
}

TEST(DeviceGenerator, DistinctMacsAndUsableConsecutiveAddresses)
{
    GenerateOptions g;
    g.count = 300;
    g.ipv4Base = {10, 77, 1, 250};
    // Every `{n}` in the pattern becomes the 1-based device number, so the first name is
    // "Cam-1-1".
    g.namePattern = "Cam-{n}-{n}";
    const auto devices = GenerateDevices(g);
    ASSERT_EQ(devices.size(), 300u);
    EXPECT_EQ(devices[0].name, "Cam-1-1");
    EXPECT_EQ(devices[5].ipv4Address, (Ipv4Bytes{10, 77, 2, 1}));  // .255 and .0 skipped
    EXPECT_EQ(devices[4].ipv4Address, (Ipv4Bytes{10, 77, 1, 254}));
    for (size_t i = 1; i < devices.size(); ++i) {
        EXPECT_NE(devices[i].mac, devices[i - 1].mac);
        EXPECT_NE((*devices[i].ipv4Address)[3], 0);
        EXPECT_NE((*devices[i].ipv4Address)[3], 255);
    }
    // Index 255 maps to last bytes 0x01 0x00, which is 256, the index plus one, big-endian.
    EXPECT_EQ(devices[255].mac, (MacAddress{0x02, 0x77, 0, 0, 1, 0}));
}

}  // namespace
