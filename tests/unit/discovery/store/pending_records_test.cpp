/*
 * Tests the queue that holds device records between the discovery engines and the DeviceStore, and
 * the take-in that moves them across. Records are pushed with an optional origin and taken from
 * the front in push order. Each is stamped with the clock's time in whole seconds and offered to
 * the store, and the store's outcome goes to a callback. A take-in stops at its limit or once the
 * stop token is set. The queue refuses pushes beyond kMaxPendingRecords and counts them until
 * Clear.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "discovery/store/pending_records.h"
#include "support/fake_network.h"

namespace {

// Builds a UDP-reply record whose last MAC byte and last IPv4 byte both equal macLast. Equal
// arguments therefore give look-alike records, and different arguments give distinct devices.
DeviceRecord UdpDevice(uint8_t macLast)
{
    DeviceRecord r{};
    r.sourceKind = SourceKind::kUdpReply;
    r.mac[5] = macLast;
    const uint8_t address[4] = {10, 77, 0, macLast};
    std::memcpy(r.ipv4Address, address, 4);
    return r;
}

class TakeIn : public ::testing::Test {
protected:
    // Runs one take-in of at most limit records and appends every offer outcome to outcomes. With
    // the pair {limit, 1}, the fake clock reads 1 ms later for each record taken, as the NowMs
    // checks below show.
    size_t Run(size_t limit)
    {
        return TakeInPendingRecords(
            pending, store, clock, {limit, 1},
            [this](const DeviceStore::OfferResult& result) { outcomes.push_back(result); }, programEnd.get_token());
    }

    PendingRecordQueue pending;
    DeviceStore store;
    FakeClock clock;
    std::stop_source programEnd;
    std::vector<DeviceStore::OfferResult> outcomes;
};

TEST_F(TakeIn, MovesRecordsInOrderStampedAndPaced)
{
    pending.Push(UdpDevice(1));
    pending.Push(UdpDevice(2));
    pending.Push(UdpDevice(1));
    clock.SleepMs(5000);

    // Worked numbers: 5000 ms slept gives receivedAt 5 s past the clock's base in seconds. The
    // three records add 1 ms each, so NowMs ends at 5003. The third record repeats device 1, so
    // the store keeps two entries and the third offer reports Unchanged at index 0.
    EXPECT_EQ(Run(kRecordsPerTakeIn), 3u);
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store.entries()[0].receivedAt, 1700000005);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].outcome, DeviceStore::Outcome::Added);
    EXPECT_EQ(outcomes[1].outcome, DeviceStore::Outcome::Added);
    EXPECT_EQ(outcomes[2].outcome, DeviceStore::Outcome::Unchanged);
    EXPECT_EQ(outcomes[2].index, 0u);
    EXPECT_EQ(clock.NowMs(), 5003);
    EXPECT_EQ(pending.size(), 0u);
}

TEST_F(TakeIn, StopsAtTheLimitAndWhenTheProgramEnds)
{
    for (uint8_t i = 1; i <= 5; ++i)
        pending.Push(UdpDevice(i));
    EXPECT_EQ(Run(2), 2u);
    EXPECT_EQ(pending.size(), 3u);

    // Once the program end is requested, the take-in moves nothing and spends no time. The clock
    // stays at the 2 ms of the earlier two records, and all three pending records remain.
    programEnd.request_stop();
    EXPECT_EQ(Run(kRecordsPerTakeIn), 0u);
    EXPECT_EQ(pending.size(), 3u);
    EXPECT_EQ(clock.NowMs(), 2);
}

// tavrin-cli's last take-in after the scan: what is left, in order, after a partial take, and
// the queue takes new records again afterwards.
TEST_F(TakeIn, TheLastTakeInTakesWhatIsLeftInOrder)
{
    for (uint8_t i = 1; i <= 5; ++i)
        pending.Push(UdpDevice(i), RecordOrigin{Ipv4{10, 77, 0, i}, std::nullopt});
    // The partial take moves devices 1 and 2. After 3000 more ms the clock reads 3002 ms, so the
    // last three records are stamped 3 s past the base. Each record keeps the sender origin given
    // at its push.
    EXPECT_EQ(Run(2), 2u);
    clock.SleepMs(3000);
    EXPECT_EQ(TakeInAllPendingRecords(pending, store, clock), 3u);
    ASSERT_EQ(store.size(), 5u);
    for (uint8_t i = 0; i < 5; ++i) {
        EXPECT_EQ(store.entries()[i].mac[5], i + 1);
        EXPECT_EQ(store.info(i).origin.sender, (Ipv4{10, 77, 0, static_cast<uint8_t>(i + 1)}));
    }
    EXPECT_EQ(store.entries()[4].receivedAt, 1700000003);
    EXPECT_EQ(pending.size(), 0u);
    // An empty queue gives a final take-in of zero, and the queue still accepts and returns a new
    // record afterwards.
    EXPECT_EQ(TakeInAllPendingRecords(pending, store, clock), 0u);
    pending.Push(UdpDevice(9));
    EXPECT_EQ(pending.TakeFirst()->record.mac[5], 9);
}

TEST(PendingRecordQueue, RefusesAndCountsRecordsBeyondItsCap)
{
    PendingRecordQueue queue;
    for (size_t i = 0; i < kMaxPendingRecords; ++i)
        ASSERT_TRUE(queue.Push(UdpDevice(1)));
    EXPECT_FALSE(queue.Push(UdpDevice(2)));
    EXPECT_EQ(queue.size(), kMaxPendingRecords);
    EXPECT_EQ(queue.dropped(), 1u);
    queue.Clear();
    EXPECT_EQ(queue.dropped(), 0u);
    EXPECT_TRUE(queue.Push(UdpDevice(2)));
}

TEST(PendingRecordQueue, TakesPushesFromSeveralThreads)
{
    PendingRecordQueue queue;
    // Three threads push 500 records each while this thread polls TakeFirst until all 1500 are
    // taken. After the joins nothing is left, and Clear empties a queue holding one record.
    constexpr int kPerThread = 500;
    std::vector<std::thread> engines;
    for (uint8_t t = 0; t < 3; ++t) {
        engines.emplace_back([&queue, t] {
            for (int i = 0; i < kPerThread; ++i)
                queue.Push(UdpDevice(t));
        });
    }
    size_t taken = 0;
    while (taken < 3 * kPerThread) {
        if (queue.TakeFirst())
            ++taken;
    }
    for (std::thread& engine : engines)
        engine.join();
    EXPECT_FALSE(queue.TakeFirst().has_value());
    queue.Push(UdpDevice(1));
    queue.Clear();
    EXPECT_EQ(queue.size(), 0u);
}

// Records come out in the order they went in, however takes and pushes interleave (the queue
// drops what was taken from its front now and then).
TEST(PendingRecordQueue, KeepsTheOrderAcrossLongRuns)
{
    PendingRecordQueue queue;
    uint32_t pushed = 0;
    uint32_t expected = 0;
    const auto push = [&](int n) {
        for (int i = 0; i < n; ++i, ++pushed) {
            DeviceRecord r{};
            r.deviceKind = pushed;
            queue.Push(r);
        }
    };
    const auto take = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const auto r = queue.TakeFirst();
            ASSERT_TRUE(r.has_value());
            ASSERT_EQ(r->record.deviceKind, expected++);
        }
    };
    // Worked count: 1000 pushed, minus 600 taken, plus 10, minus 300, plus 700 leaves 810.
    // deviceKind carries each record's push number, so every take checks the order.
    push(1000);
    take(600);
    push(10);
    take(300);
    push(700);
    EXPECT_EQ(queue.size(), 810u);
    take(810);
    EXPECT_FALSE(queue.TakeFirst().has_value());
}

TEST(PendingRecords, OnlyRecordsWithAnAddressTextGetARow)
{
    // An IPv4 record gets a row. For IPv6, the unspecified and loopback addresses get none, while
    // the link-local fe80::1 does.
    EXPECT_TRUE(RecordGetsRow(UdpDevice(5)));
    DeviceRecord unspecified{};
    unspecified.ipVersion = kIpVersion6;  // "::"
    EXPECT_FALSE(RecordGetsRow(unspecified));
    DeviceRecord loopback6 = unspecified;
    loopback6.ipv6Address[15] = 1;  // "::1"
    EXPECT_FALSE(RecordGetsRow(loopback6));
    DeviceRecord linkLocal = unspecified;
    linkLocal.ipv6Address[0] = 0xFE;
    linkLocal.ipv6Address[1] = 0x80;
    linkLocal.ipv6Address[15] = 1;
    EXPECT_TRUE(RecordGetsRow(linkLocal));
}

}  // namespace
