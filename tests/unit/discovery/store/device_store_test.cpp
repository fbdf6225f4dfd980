#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
