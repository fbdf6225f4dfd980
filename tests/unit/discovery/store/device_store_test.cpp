#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "discovery/store/device_store.h"

namespace {

using Outcome = DeviceStore::Outcome;

DeviceRecord Record(uint16_t sourceKind, uint8_t macLast, uint8_t ipLast, const char* name, int64_t at,
                    uint16_t httpPort = 80)
{
    DeviceRecord r{};
    r.sourceKind = sourceKind;
    const uint8_t mac[6] = {0, 0x0F, 0xFC, 0, 0, macLast};
    std::memcpy(r.mac, mac, 6);
    const uint8_t ip[4] = {10, 77, 0, ipLast};
    std::memcpy(r.ipv4Address, ip, 4);
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.httpPort = r.httpPortAlt = httpPort;
    r.receivedAt = at;
    return r;
}

constexpr uint16_t kUdp = SourceKind::kUdpReply;
constexpr uint16_t kOnvif = SourceKind::kOnvif;
constexpr uint16_t kTool = SourceKind::kTool;

struct MergeCase {
    const char* what;
    DeviceRecord first;
    DeviceRecord second;
    Outcome outcome;
    const char* nameAfter;  // of the entry the second record went to
    uint16_t httpPortAltAfter;
};

TEST(DeviceStore, MergesASecondReportOfADeviceByTheRules)
{
    DeviceRecord onvifOn8080 = Record(kOnvif, 9, 5, "onvif", 100, 8080);
    const MergeCase cases[] = {
        {"UDP then UDP, same MAC, new name", Record(kUdp, 1, 5, "old", 100), Record(kUdp, 1, 5, "new", 110),
         Outcome::Changed, "new", 80},
        {"UDP then UDP, same MAC, moved within 120 s", Record(kUdp, 1, 5, "cam", 100), Record(kUdp, 1, 6, "cam", 110),
         Outcome::Changed, "cam", 80},
        {"UDP then UDP, same everything", Record(kUdp, 1, 5, "cam", 100), Record(kUdp, 1, 5, "cam", 300),
         Outcome::Unchanged, "cam", 80},
        {"UDP then UDP, other MAC, same address", Record(kUdp, 1, 5, "a", 100), Record(kUdp, 2, 5, "b", 100),
         Outcome::Added, "b", 80},
        {"ONVIF then UDP at the same address", Record(kOnvif, 9, 5, "onvif", 100), Record(kUdp, 1, 5, "udp", 101),
         Outcome::Changed, "udp", 80},
        {"ONVIF then UDP elsewhere", Record(kOnvif, 9, 5, "onvif", 100), Record(kUdp, 1, 6, "udp", 101), Outcome::Added,
         "udp", 80},
        {"UDP then ONVIF at the same address", Record(kUdp, 1, 5, "udp", 100), Record(kOnvif, 9, 5, "onvif", 500),
         Outcome::Unchanged, "udp", 80},
        {"tool then ONVIF takes the ONVIF port", Record(kTool, 1, 5, "tool", 100), onvifOn8080, Outcome::Changed,
         "tool", 8080},
        {"ONVIF then ONVIF within 120 s", Record(kOnvif, 9, 5, "first", 100), Record(kOnvif, 9, 5, "second", 219),
         Outcome::Unchanged, "first", 80},
        {"ONVIF then ONVIF after 120 s", Record(kOnvif, 9, 5, "first", 100), Record(kOnvif, 9, 5, "second", 220),
         Outcome::Changed, "second", 80},
        {"ONVIF then ONVIF, other address", Record(kOnvif, 9, 5, "a", 100), Record(kOnvif, 9, 6, "b", 100),
         Outcome::Added, "b", 80},
        {"ONVIF never matches by MAC", Record(kUdp, 9, 5, "udp", 100), Record(kOnvif, 9, 6, "onvif", 100),
         Outcome::Added, "onvif", 80},
    };
    for (const MergeCase& c : cases) {
        DeviceStore store;
        ASSERT_EQ(store.Offer(c.first).outcome, Outcome::Added) << c.what;
        const DeviceStore::OfferResult result = store.Offer(c.second);
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(store.size(), c.outcome == Outcome::Added ? 2u : 1u) << c.what;
        ASSERT_LT(result.index, store.size()) << c.what;
        EXPECT_STREQ(store.entries()[result.index].name, c.nameAfter) << c.what;
        EXPECT_EQ(store.entries()[result.index].httpPortAlt, c.httpPortAltAfter) << c.what;
    }
}

TEST(DeviceStore, TheFirstEntryThatClaimsDecides)
{
    DeviceStore store;
    store.Offer(Record(kOnvif, 9, 5, "onvif at .5", 100));
    store.Offer(Record(kUdp, 1, 6, "udp at .6", 100));
    // Matches the ONVIF entry by address and the UDP entry by MAC: the earlier entry wins.
    const auto result = store.Offer(Record(kUdp, 1, 5, "moved", 101));
    EXPECT_EQ(result.index, 0u);
    EXPECT_STREQ(store.entries()[0].name, "moved");
    EXPECT_STREQ(store.entries()[1].name, "udp at .6");
}

TEST(DeviceStore, IpVersionIsPartOfTheAddress)
{
    DeviceRecord v4 = Record(kOnvif, 9, 5, "v4", 100);
    DeviceRecord v6 = v4;
    v6.ipVersion = kIpVersion6;
    EXPECT_FALSE(SameAddress(v4, v6));
    DeviceStore store;
    store.Offer(v4);
    EXPECT_EQ(store.Offer(v6).outcome, Outcome::Added);
}

// The merge rule as a walk over every entry in order, as the store did it before it had
// indexes: the indexed store must decide every offer the same way.
struct WalkingStore {
    std::vector<DeviceRecord> entries;

    DeviceStore::OfferResult Offer(const DeviceRecord& r)
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            DeviceRecord& e = entries[i];
            const bool sameMac = std::memcmp(e.mac, r.mac, 6) == 0;
            if (r.sourceKind == kOnvif) {
                if (!SameAddress(e, r))
                    continue;
                if (e.sourceKind == kOnvif && r.receivedAt - e.receivedAt >= kOnvifRefreshSeconds)
                    return Take(i, r);
                if (e.sourceKind == kTool) {
                    const bool differs = e.httpPortAlt != r.httpPortAlt;
                    e.httpPortAlt = r.httpPortAlt;
                    return {differs ? Outcome::Changed : Outcome::Unchanged, i};
                }
                return {Outcome::Unchanged, i};
            }
            if (e.sourceKind == kOnvif ? SameAddress(e, r) : sameMac)
                return Take(i, r);
        }
        entries.push_back(r);
        return {Outcome::Added, entries.size() - 1};
    }
    DeviceStore::OfferResult Take(size_t i, const DeviceRecord& r)
    {
        const bool differs = !SameContents(entries[i], r);
        entries[i] = r;
        return {differs ? Outcome::Changed : Outcome::Unchanged, i};
    }
};

TEST(DeviceStore, DecidesEveryOfferAsAWalkOverAllEntriesWould)
{
    std::mt19937 random(11);
    const uint16_t kinds[] = {kUdp, kUdp, kOnvif, kTool};
    DeviceStore store;
    WalkingStore walk;
    for (int n = 0; n < 4000; ++n) {
        // Few MACs and addresses, so that entries meet by both and move between them.
        DeviceRecord r =
            Record(kinds[random() % 4], static_cast<uint8_t>(random() % 12), static_cast<uint8_t>(random() % 12),
                   random() % 2 ? "a" : "b", n / 10, static_cast<uint16_t>(80 + random() % 2));
        if (random() % 20 == 0)
            r.ipVersion = kIpVersion6;
        const auto got = store.Offer(r);
        const auto expected = walk.Offer(r);
        ASSERT_EQ(got.outcome, expected.outcome) << "offer " << n;
        ASSERT_EQ(got.index, expected.index) << "offer " << n;
    }
    ASSERT_EQ(store.size(), walk.entries.size());
    for (size_t i = 0; i < store.size(); ++i)
        EXPECT_TRUE(SameContents(store.entries()[i], walk.entries[i])) << "entry " << i;
}

RecordOrigin From(uint8_t senderLast)
{
    return {Ipv4{10, 77, 0, senderLast}, HeardOn{{10, 77, 0, 1}, "lan0"}};
}

// A reply that puts a device elsewhere, sent by another host than the one its address came
// from, marks the entry and leaves it where it was; the device's own sender, or Apply's
// copy (no sender), still moves it.
TEST(DeviceStore, AnotherSendersClaimOfAnotherAddressIsMarkedNotTaken)
{
    DeviceStore store;
    store.Offer(Record(kUdp, 1, 5, "cam", 100), From(5));

    const DeviceRecord forged = Record(kUdp, 1, 66, "cam", 101);
    EXPECT_EQ(store.Offer(forged, From(66)).outcome, Outcome::Changed);
    EXPECT_EQ(store.entries()[0].ipv4Address[3], 5);
    ASSERT_TRUE(store.info(0).conflict);
    EXPECT_EQ(store.info(0).conflict->claim.ipv4Address[3], 66);
    EXPECT_EQ(store.info(0).conflict->sender, (Ipv4{10, 77, 0, 66}));
    EXPECT_EQ(ConflictText(store.info(0)), "also claimed at 10.77.0.66 by a reply from 10.77.0.66");
    EXPECT_EQ(store.Offer(forged, From(66)).outcome, Outcome::Unchanged);
    EXPECT_EQ(store.info(0).origin.sender, (Ipv4{10, 77, 0, 5}));

    // The same sender may say its device moved; a record without a sender is Apply's copy.
    EXPECT_EQ(store.Offer(Record(kUdp, 1, 7, "cam", 102), From(5)).outcome, Outcome::Changed);
    EXPECT_EQ(store.entries()[0].ipv4Address[3], 7);
    EXPECT_EQ(store.Offer(Record(kUdp, 1, 8, "cam", 103)).outcome, Outcome::Changed);
    EXPECT_EQ(store.entries()[0].ipv4Address[3], 8);
    EXPECT_EQ(store.info(0).origin.heardOn, (HeardOn{{10, 77, 0, 1}, "lan0"}));
    // Another sender restating the entry's own address is no conflict.
    EXPECT_EQ(store.Offer(Record(kUdp, 1, 8, "cam", 104), From(9)).outcome, Outcome::Unchanged);
    EXPECT_EQ(store.info(0).origin.sender, (Ipv4{10, 77, 0, 9}));
}

// A host on the scanner's other network answering with a real device's MAC and address: the
// entry keeps its record and origin and notes the other interface, so that no password goes
// to either until the user picks one.
TEST(DeviceStore, TheSameDeviceHeardOnAnotherInterfaceIsNotedBesideItsOriginNotTaken)
{
    DeviceStore store;
    const RecordOrigin lan0 = From(5);
    const RecordOrigin lan1{Ipv4{10, 77, 0, 5}, HeardOn{{10, 78, 0, 1}, "lan1"}};
    store.Offer(Record(kUdp, 1, 5, "cam", 100), lan0);
    EXPECT_EQ(store.Offer(Record(kUdp, 1, 5, "look-alike", 101), lan1).outcome, Outcome::Changed);
    EXPECT_STREQ(store.entries()[0].name, "cam");
    EXPECT_EQ(store.info(0).origin.heardOn, lan0.heardOn);
    EXPECT_EQ(store.HeardOnOf(Record(kUdp, 1, 5, "", 0)), lan0.heardOn);
    EXPECT_EQ(store.AlsoHeardOnOf(Record(kUdp, 1, 5, "", 0)), std::vector<HeardOn>{*lan1.heardOn});
    EXPECT_EQ(ConflictText(store.info(0)), "also heard on lan1 (10.78.0.1)");
    EXPECT_EQ(store.Offer(Record(kUdp, 1, 5, "look-alike", 102), lan1).outcome, Outcome::Unchanged);
    // The same local address under another interface name is the same network.
    EXPECT_EQ(store.Offer(Record(kUdp, 1, 5, "cam", 102), {Ipv4{10, 77, 0, 5}, HeardOn{{10, 77, 0, 1}, "br0"}}).outcome,
              Outcome::Unchanged);
    EXPECT_EQ(store.info(0).alsoHeardOn.size(), 1u);

    // The origin's own interface and Apply's copy (no origin) still update it; the note stays.
    EXPECT_EQ(store.Offer(Record(kUdp, 1, 5, "renamed", 103), lan0).outcome, Outcome::Changed);
    EXPECT_EQ(store.Offer(Record(kUdp, 1, 5, "applied", 104)).outcome, Outcome::Changed);
    EXPECT_STREQ(store.entries()[0].name, "applied");
    EXPECT_EQ(store.info(0).alsoHeardOn.size(), 1u);

    // A flood of interfaces is noted up to the bound.
    for (uint8_t i = 0; i < 20; ++i)
        store.Offer(Record(kUdp, 1, 5, "x", 105), {Ipv4{10, 77, 0, 5}, HeardOn{{10, 90, i, 1}, "vlan"}});
    EXPECT_EQ(store.info(0).alsoHeardOn.size(), kMaxAlsoHeardOn);
}

// Two cameras with one ONVIF id are two rows; the mark stays whether the store takes or keeps
// a later report of either.
TEST(DeviceStore, ASharedOnvifIdIsMarkedAndStaysMarked)
{
    DeviceStore store;
    RecordOrigin shared;
    shared.idConflict = true;
    EXPECT_EQ(store.Offer(Record(kOnvif, 9, 5, "twin", 100)).outcome, Outcome::Added);
    EXPECT_EQ(store.Offer(Record(kOnvif, 9, 6, "twin", 100), shared).outcome, Outcome::Added);
    EXPECT_FALSE(store.info(0).origin.idConflict);
    EXPECT_EQ(store.Offer(Record(kOnvif, 9, 5, "twin", 101), shared).outcome, Outcome::Changed);  // kept, marked
    EXPECT_TRUE(store.info(0).origin.idConflict);
    EXPECT_TRUE(store.info(1).origin.idConflict);
    EXPECT_EQ(store.Offer(Record(kOnvif, 9, 5, "renamed", 400)).outcome, Outcome::Changed);  // taken, still marked
    EXPECT_TRUE(store.info(0).origin.idConflict);
    EXPECT_EQ(ConflictText(store.info(1)), "another device answers with the same ONVIF id");
}

// Apply sends a device's set command from where the device was heard: the entry of that MAC
// and address tells, and no other entry.
TEST(DeviceStore, HeardOnIsFoundByTheDevicesMacAndAddress)
{
    DeviceStore store;
    store.Offer(Record(kUdp, 1, 5, "cam", 100), From(5));
    store.Offer(Record(kOnvif, 2, 6, "onvif", 100), From(6));
    store.Offer(Record(kUdp, 3, 7, "cam3", 100));
    EXPECT_EQ(store.HeardOnOf(Record(kUdp, 1, 5, "other name", 200)), (HeardOn{{10, 77, 0, 1}, "lan0"}));
    EXPECT_FALSE(store.HeardOnOf(Record(kUdp, 1, 9, "cam", 100)));  // the MAC elsewhere
    EXPECT_FALSE(store.HeardOnOf(Record(kOnvif, 2, 6, "onvif", 100)));
    EXPECT_FALSE(store.HeardOnOf(Record(kUdp, 3, 7, "cam3", 100)));  // its path did not tell
    EXPECT_FALSE(store.HeardOnOf(Record(kUdp, 4, 8, "absent", 100)));
}

// A flood of records with random MACs: the store holds at most its cap of devices, and a
// device it already holds is still updated once the cap is reached.
TEST(DeviceStore, AFloodOfDevicesStopsAtTheCap)
{
    DeviceStore store;
    std::mt19937 random(3);
    const size_t flood = kMaxStoredDevices + 5000;
    store.Offer(Record(kUdp, 1, 5, "first", 1));
    for (size_t n = 0; n < flood; ++n) {
        DeviceRecord r = Record(kUdp, 0, static_cast<uint8_t>(1 + n % 250), "x", 1);
        const uint32_t mac = static_cast<uint32_t>(random()) | 0x80000000u;
        std::memcpy(r.mac + 2, &mac, 4);
        store.Offer(r);
    }
    EXPECT_EQ(store.size(), kMaxStoredDevices);
    EXPECT_GE(store.size() + store.refused(), flood - 10);  // a few random MACs repeat
    EXPECT_EQ(store.Offer(Record(kUdp, 1, 5, "renamed", 2)).outcome, Outcome::Changed);
    store.Clear();
    EXPECT_EQ(store.Offer(Record(kUdp, 1, 5, "cam", 1)).outcome, Outcome::Added);
}

}  // namespace
