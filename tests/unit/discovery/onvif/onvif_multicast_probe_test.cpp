/*
 * Tests the multicast probe loop against FakeNetwork and FakeClock, so send times and the end time
 * are checked in clock milliseconds. ProbeRun wires the probe to a keep-going callback that always
 * says yes and to a receive callback that stores each datagram. It records the clock when the
 * synchronous run returns. The tests check burst count and listening time per speed, send order
 * and repetition, socket setup, and the wait with no addresses.
 */
#include <gtest/gtest.h>

#include "discovery/onvif/onvif_multicast_probe.h"
#include "discovery/onvif/onvif_probe_text.h"
#include "support/fake_network.h"

namespace {

struct ProbeRun {
    FakeClock clock;
    FakeNetwork network{clock};
    std::vector<std::string> heard;
    int64_t endedAt = 0;

    void Run(const std::vector<Ipv4>& addresses, int bursts)
    {
        const MulticastProbeContext context{network, clock, [] { return true; },
                                            [this](const uint8_t* data, size_t size) {
                                                // The string is built from data and size, so
                                                // embedded zero bytes survive, as the high-speed
                                                // test needs.
                                                heard.emplace_back(reinterpret_cast<const char*>(data), size);
                                            }};
        RunMulticastProbe(addresses, bursts, context);
        endedAt = clock.NowMs();
    }
};

}  // namespace

TEST(OnvifMulticastProbe, BurstsAndListeningTimeFollowTheSpeed)
{
    struct Case {
        int32_t scanSpeed;
        int bursts;
        int listeningMs;
    };
    // Speeds clamp to 0..2 and give one more burst than the clamped speed. The listening times fit
    // 2500 ms plus 2000 ms per extra burst: three bursts give 2500 + 2 x 2000 = 6500.
    for (const Case c : {Case{0, 1, 2500}, Case{1, 2, 4500}, Case{2, 3, 6500}, Case{-4, 1, 2500}, Case{9, 3, 6500}}) {
        EXPECT_EQ(ProbeBursts(c.scanSpeed), c.bursts) << c.scanSpeed;
        EXPECT_EQ(ProbeListeningMs(ProbeBursts(c.scanSpeed)), c.listeningMs) << c.scanSpeed;
    }
}

// Each burst goes out twice, as SOAP-over-UDP repeats a multicast message: the same bytes
// (so the same MessageIDs) after a random 50 to 250 ms.
TEST(OnvifMulticastProbe, LowSpeedSendsThreeBurstsFromEverySocketEachRepeatedOnce)
{
    ProbeRun run;
    run.Run({{10, 77, 0, 1}, {192, 168, 1, 2}}, 3);
    const auto sent = run.network.Sent();
    ASSERT_EQ(sent.size(), 24u);  // 3 bursts x 2 sends x 2 sockets x 2 probes
    for (size_t burst = 0; burst < 3; ++burst) {
        const size_t at = burst * 8;
        const int64_t first = sent[at].atMs;
        // Later bursts must start strictly after their due time, while burst 0 may start exactly
        // on it, hence the one-millisecond allowance.
        EXPECT_GT(first, BurstDueMs(static_cast<int>(burst)) - (burst == 0 ? 1 : 0)) << burst;
        EXPECT_LT(first, BurstDueMs(static_cast<int>(burst)) + 300) << burst;  // within one wait step
        EXPECT_EQ(sent[at].from, (Ipv4{10, 77, 0, 1}));
        EXPECT_EQ(sent[at + 2].from, (Ipv4{192, 168, 1, 2}));
        EXPECT_EQ(sent[at + 2].atMs, first + kProbeSocketGapMs);  // the pause between sockets
        const int64_t delay = sent[at + 4].atMs - first;
        EXPECT_GE(delay, kProbeRepeatMinDelayMs) << burst;
        EXPECT_LE(delay, kProbeRepeatMaxDelayMs) << burst;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(sent[at + 4 + i].bytes, sent[at + i].bytes) << burst << " " << i;
            EXPECT_EQ(sent[at + 4 + i].from, sent[at + i].from) << burst << " " << i;
        }
    }
    EXPECT_NE(sent[0].bytes, sent[8].bytes);  // a new burst, new MessageIDs
    for (const SentDatagram& d : sent) {
        EXPECT_EQ(d.to, kWsDiscoveryGroup);
        EXPECT_EQ(d.port, kWsDiscoveryPort);
    }
    const std::string device(sent[0].bytes.begin(), sent[0].bytes.end());
    const std::string transmitter(sent[1].bytes.begin(), sent[1].bytes.end());
    EXPECT_NE(device.find("<Types>tds:Device</Types>"), std::string::npos);
    EXPECT_NE(transmitter.find("<Types>dn:NetworkVideoTransmitter</Types>"), std::string::npos);
    // The run ends no earlier than the 6500 ms of listening for three bursts, and at most one wait
    // step after it.
    EXPECT_GE(run.endedAt, 6500);
    EXPECT_LT(run.endedAt, 6500 + kProbeWaitMs + 1);
}

TEST(OnvifMulticastProbe, HighSpeedSendsOneBurstAndListensTwoAndAHalfSeconds)
{
    ProbeRun run;
    // 2400 falls inside the 2500 ms of listening for one burst and 2800 does not, so only the
    // first datagram is heard.
    run.network.ScheduleReply(2400, {'m', 0, 'x'});
    run.network.ScheduleReply(2800, {'l', 'a', 't', 'e'});  // after the last wait
    run.Run({{10, 77, 0, 1}}, 1);
    EXPECT_EQ(run.network.Sent().size(), 4u);  // one burst and its repeat
    EXPECT_EQ(run.heard, (std::vector<std::string>{std::string("m\0x", 3)}));
    EXPECT_GE(run.endedAt, 2500);
    EXPECT_LT(run.endedAt, 2700);
}

TEST(OnvifMulticastProbe, SocketsAreSetUpForTheGroupAndLeaveIt)
{
    ProbeRun run;
    run.Run({{10, 77, 0, 1}}, 1);
    // There is one socket per local address. It joins the group on that address's interface, then
    // leaves the group and closes before the run returns.
    ASSERT_EQ(run.network.sockets.size(), 1u);
    const SocketNotes& notes = *run.network.sockets[0];
    EXPECT_TRUE(notes.reuseAddress);
    EXPECT_EQ(notes.boundAddress, (Ipv4{10, 77, 0, 1}));
    EXPECT_EQ(notes.boundPort, kWsDiscoveryPort);
    EXPECT_EQ(notes.receiveBuffer, kProbeReceiveBufferBytes);
    EXPECT_EQ(notes.multicastInterface, (Ipv4{10, 77, 0, 1}));
    EXPECT_EQ(notes.joined, std::vector<Ipv4>{kWsDiscoveryGroup});
    EXPECT_EQ(notes.left, std::vector<Ipv4>{kWsDiscoveryGroup});
    EXPECT_TRUE(notes.closed);
}

TEST(OnvifMulticastProbe, WithoutAddressesItOnlyWaitsOutItsTime)
{
    ProbeRun run;
    // With no sockets nothing is sent, yet the run still lasts the full 4500 ms that two bursts
    // call for.
    run.Run({}, 2);
    EXPECT_TRUE(run.network.Sent().empty());
    EXPECT_GE(run.endedAt, 4500);
    EXPECT_LT(run.endedAt, 4500 + kProbeWaitMs + 1);
}
