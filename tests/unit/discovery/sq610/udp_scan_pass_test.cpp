/*
 * Tests RunUdpScanPass and DirectedBroadcast with a FakeClock and FakeNetwork, so durations and
 * send times are in simulated milliseconds. A pass gets a PassContext of network, clock, speed, a
 * predicate it checks to keep going, and a callback for each datagram with its origin. RunPass
 * wires that callback to SplitReplyRecords and DecodeReplyRecord and records the elapsed time and
 * the sends. The cases pin down pass length by speed, resends after replies, the sockets each pass
 * kind opens, stopping between 50 ms slices, and which replies the deep pass keeps.
 */
#include <gtest/gtest.h>

#include "discovery/sq610/sq610_codec.h"
#include "discovery/sq610/udp_scan_pass.h"
#include "reply_builder.h"
#include "support/fake_network.h"

namespace {

const Ipv4 kLocal = {10, 77, 0, 1};
// The /24 directed broadcast of kLocal.
const Ipv4 kBroadcast = {10, 77, 0, 255};

struct PassRun {
    int64_t durationMs;
    std::vector<SentDatagram> sent;
    std::vector<DeviceRecord> records;
};

PassRun RunPass(FakeClock& clock, FakeNetwork& network, PassKind kind, int32_t speed)
{
    PassRun run;
    // The keep-going predicate always says yes, so the pass runs to its own end. Records are kept
    // in arrival order, and records that fail to decode are skipped.
    const PassContext context{network, clock, speed, [] { return true; },
                              [&run](const uint8_t* data, size_t size, const DatagramOrigin&) {
                                  SplitReplyRecords(data, size, [&run](const uint8_t* record, size_t length) {
                                      DeviceRecord decoded;
                                      if (DecodeReplyRecord(record, length, &decoded))
                                          run.records.push_back(decoded);
                                  });
                              }};
    const int64_t start = clock.NowMs();
    // The target gives only the local address and its broadcast, leaving out the third value that
    // the adapter test sets.
    RunUdpScanPass(kind, {kLocal, kBroadcast}, context);
    run.durationMs = clock.NowMs() - start;
    run.sent = network.Sent();
    return run;
}

std::vector<uint8_t> CameraReply(uint8_t lastOctet)
{
    ReplyBuilder reply;
    reply.Add(Sq610Tag::Mac, std::vector<uint8_t>{0, 1, 2, 3, 4, lastOctet}).Ipv4({10, 77, 0, lastOctet});
    return reply.bytes();
}

TEST(UdpScanPass, QuietPassLastsAsLongAsItsSpeedSays)
{
    // Speed 0 waits 1200 ms and sends once, to the directed broadcast. Speeds 1 and 2 send a
    // second time, to the limited broadcast, and last 6000 and 10400 ms; speed 7 gives 5000 ms
    // with two sends. Both pass kinds time and send alike, each send being the discovery request
    // from kLocal to port 4000.
    const struct {
        int32_t speed;
        int64_t durationMs;
        std::vector<Ipv4> targets;
    } cases[] = {
        {0, 1200, {kBroadcast}},
        {1, 6000, {kBroadcast, kIpv4LimitedBroadcast}},
        {2, 10400, {kBroadcast, kIpv4LimitedBroadcast}},
        {7, 5000, {kBroadcast, kIpv4LimitedBroadcast}},
    };
    for (const auto& c : cases) {
        for (PassKind kind : {PassKind::AllHostsGroup, PassKind::LocalAddress}) {
            FakeClock clock;
            FakeNetwork network(clock);
            const PassRun run = RunPass(clock, network, kind, c.speed);
            EXPECT_EQ(run.durationMs, c.durationMs) << "speed " << c.speed;
            ASSERT_EQ(run.sent.size(), c.targets.size()) << "speed " << c.speed;
            for (size_t i = 0; i < c.targets.size(); ++i) {
                EXPECT_EQ(run.sent[i].to, c.targets[i]) << "speed " << c.speed << " send " << i;
                EXPECT_EQ(run.sent[i].port, 4000);
                EXPECT_EQ(run.sent[i].from, kLocal);
                EXPECT_EQ(run.sent[i].bytes,
                          std::vector<uint8_t>(BuildDiscoveryRequest().begin(), BuildDiscoveryRequest().end()));
            }
        }
    }
}

TEST(UdpScanPass, EveryReplyStartsANewRunOfEmptyWaits)
{
    FakeClock clock;
    FakeNetwork network(clock);
    // Replies arrive at 300 ms and 1000 ms; the second is a datagram of two records back to back.
    network.ScheduleReply(300, CameraReply(20));
    std::vector<uint8_t> two = CameraReply(21);
    const std::vector<uint8_t> second = CameraReply(22);
    two.insert(two.end(), second.begin(), second.end());
    network.ScheduleReply(1000, two);
    const PassRun run = RunPass(clock, network, PassKind::AllHostsGroup, 0);
    // The resend at 1400 ms, after the last reply, starts the count once more.
    EXPECT_EQ(run.durationMs, 2600);
    ASSERT_EQ(run.records.size(), 3u);
    // Records come out in arrival order, and the two-record datagram's records in the order they
    // were packed.
    EXPECT_EQ(run.records[0].ipv4Address[3], 20);
    EXPECT_EQ(run.records[2].ipv4Address[3], 22);
    // A quiet speed-0 pass sends once; here the replies push the pass on to a second send, to the
    // limited broadcast.
    ASSERT_EQ(run.sent.size(), 2u);
    EXPECT_EQ(run.sent[1].to, kIpv4LimitedBroadcast);
    EXPECT_EQ(run.sent[1].atMs, 1400);
}

TEST(UdpScanPass, GroupPassListensOnAllHostsAndDeepPassOnItsAdapter)
{
    FakeClock clock;
    FakeNetwork group(clock);
    RunPass(clock, group, PassKind::AllHostsGroup, 0);
    // The group pass opens the listener first: any address, port 8864, the listen buffer,
    // multicast TTL 32 with loopback, multicast sent through kLocal, and it joins and later leaves
    // the reply group.
    ASSERT_EQ(group.sockets.size(), 2u);
    const SocketNotes& listener = *group.sockets[0];
    EXPECT_EQ(listener.boundAddress, kIpv4Any);
    EXPECT_EQ(listener.boundPort, 8864);
    EXPECT_EQ(listener.receiveBuffer, kListenReceiveBuffer);
    EXPECT_EQ(listener.multicastTtl, 32);
    EXPECT_TRUE(listener.multicastLoop);
    EXPECT_EQ(listener.multicastInterface, kLocal);
    EXPECT_EQ(listener.joined, std::vector<Ipv4>{kSq610ReplyGroup});
    EXPECT_EQ(listener.left, std::vector<Ipv4>{kSq610ReplyGroup});
    // Its sender allows broadcast and is bound to kLocal on port 3566.
    const SocketNotes& sender = *group.sockets[1];
    EXPECT_TRUE(sender.broadcast);
    EXPECT_EQ(sender.boundAddress, kLocal);
    EXPECT_EQ(sender.boundPort, 3566);

    FakeNetwork deep(clock);
    RunPass(clock, deep, PassKind::LocalAddress, 0);
    ASSERT_EQ(deep.sockets.size(), 2u);
    EXPECT_EQ(deep.sockets[0]->boundPort, 3566);  // the sender comes first here
    // Bound to the address, it would hear no broadcast or multicast reply on Linux: it listens
    // on every address, joined to the group, and keeps what arrives on its adapter.
    const SocketNotes& deepListener = *deep.sockets[1];
    EXPECT_EQ(deepListener.boundAddress, kIpv4Any);
    EXPECT_EQ(deepListener.boundPort, 8864);
    EXPECT_TRUE(deepListener.broadcast);
    EXPECT_EQ(deepListener.joined, std::vector<Ipv4>{kSq610ReplyGroup});

    // Every socket either pass opened is closed by the time it returns.
    for (FakeNetwork* network : {&group, &deep})
        for (const auto& socket : network->sockets)
            EXPECT_TRUE(socket->closed);
}

// The third look at the flag says stop: the first is before the first wait, the next two come
// after each 50 ms slice of it, so the pass ends 100 ms in, not after its 1300 ms wait.
TEST(UdpScanPass, StopsWithinAWaitSliceWhenTheScanEnds)
{
    FakeClock clock;
    FakeNetwork network(clock);
    int checks = 0;
    // Counts its calls and says stop from the third call on; speed 2 makes the first wait long.
    const PassContext context{network, clock, 2, [&checks] { return ++checks < 3; },
                              [](const uint8_t*, size_t, const DatagramOrigin&) {}};
    RunUdpScanPass(PassKind::AllHostsGroup, {kLocal, kBroadcast}, context);
    // Two 50 ms slices passed before the third check.
    EXPECT_EQ(clock.NowMs(), 2 * 50);
}

// The deep pass listens on every address to hear broadcast and multicast replies, so it keeps
// only what arrived on its own adapter; the group pass keeps everything, as the Part's does.
TEST(UdpScanPass, DeepPassKeepsWhatArrivedOnItsAdapter)
{
    for (PassKind kind : {PassKind::LocalAddress, PassKind::AllHostsGroup}) {
        FakeClock clock;
        FakeNetwork network(clock);
        // Heard on kLocal with index 2, the target's own adapter.
        network.ScheduleReply(100, CameraReply(20), DatagramOrigin{{10, 77, 0, 20}, 4000, kLocal, 2});
        // Heard on another adapter, index 3, which only the deep pass drops.
        network.ScheduleReply(200, CameraReply(21), DatagramOrigin{{10, 78, 0, 21}, 4000, {10, 78, 0, 1}, 3});
        network.ScheduleReply(300, CameraReply(22));  // a socket that cannot tell
        std::vector<uint8_t> heard;
        const PassContext context{network, clock, 0, [] { return true; },
                                  [&heard](const uint8_t* data, size_t size, const DatagramOrigin&) {
                                      DeviceRecord record;
                                      SplitReplyRecords(data, size, [&](const uint8_t* r, size_t n) {
                                          if (DecodeReplyRecord(r, n, &record))
                                              heard.push_back(record.ipv4Address[3]);
                                      });
                                  }};
        // The third value matches the interface index of the first reply's origin.
        RunUdpScanPass(kind, {kLocal, kBroadcast, 2}, context);
        const std::vector<uint8_t> expected =
            kind == PassKind::LocalAddress ? std::vector<uint8_t>{20, 22} : std::vector<uint8_t>{20, 21, 22};
        EXPECT_EQ(heard, expected) << (kind == PassKind::LocalAddress ? "deep pass" : "group pass");
    }
}

TEST(DirectedBroadcast, SetsAllHostBits)
{
    // A /24 sets the last octet. A /22 also sets the low two bits of the third octet, so 5 becomes
    // 7. A /32 has no host bits and returns the address unchanged. A /0 gives all ones, the
    // limited broadcast.
    EXPECT_EQ(DirectedBroadcast({10, 77, 0, 1}, 24), (Ipv4{10, 77, 0, 255}));
    EXPECT_EQ(DirectedBroadcast({192, 168, 5, 9}, 22), (Ipv4{192, 168, 7, 255}));
    EXPECT_EQ(DirectedBroadcast({172, 16, 1, 2}, 32), (Ipv4{172, 16, 1, 2}));
    EXPECT_EQ(DirectedBroadcast({172, 16, 1, 2}, 0), kIpv4LimitedBroadcast);
}

}  // namespace
