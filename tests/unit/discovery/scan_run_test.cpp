#include "discovery/scan_run.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support/fake_scan_engines.h"
#include "support/test_clocks.h"

namespace {

DeviceRecord Device(uint8_t last)
{
    DeviceRecord r{};
    r.sourceKind = SourceKind::kUdpReply;
    r.mac[5] = last;
    const uint8_t address[4] = {10, 77, 0, last};
    std::memcpy(r.ipv4Address, address, 4);
    return r;
}

class ScanRunTest : public ::testing::Test {
protected:
    static ScanSettings Settings(uint32_t flags)
    {
        ScanSettings settings;
        settings.scanFlags = flags;
        return settings;
    }

    FakeClock clock;
    FakeScanEngines fakes;
    ScanRun run{clock, fakes.Factory()};
    DeviceStore store;
    std::vector<std::string>& interfaces = fakes.interfaces;
    std::shared_ptr<EngineNotes>& udp = fakes.udp;
    std::shared_ptr<EngineNotes>& onvif = fakes.onvif;
    std::shared_ptr<EngineNotes>& search = fakes.search;
};

TEST_F(ScanRunTest, StartsTheEnginesTheSettingsAskForAndIsBusyWhileTheyRun)
{
    run.Start(Settings(ScanFlag::kUdp | ScanFlag::kOnvif | ScanFlag::kSaveLog), {"lan0"});
    EXPECT_EQ(interfaces, std::vector<std::string>{"lan0"});
    for (const auto& notes : {udp, onvif, search}) {
        EXPECT_TRUE(notes->started);
        EXPECT_EQ(notes->settings.scanFlags, ScanFlag::kUdp | ScanFlag::kOnvif | ScanFlag::kSaveLog);
    }
    EXPECT_TRUE(run.Busy());
    udp->running = false;
    EXPECT_TRUE(run.Busy());  // the ONVIF engine still runs
    onvif->running = false;
    EXPECT_FALSE(run.Busy());
    EXPECT_TRUE(run.SearchListening());  // the search has its own time
    search->running = false;
    EXPECT_FALSE(run.SearchListening());

    run.Start(Settings(ScanFlag::kUdp));
    EXPECT_TRUE(udp->started);
    EXPECT_FALSE(onvif->started);
    EXPECT_FALSE(run.SearchListening());
}

TEST_F(ScanRunTest, EveryPathsRecordsWaitInOneQueueAndAreCounted)
{
    run.Start(Settings(ScanFlag::kUdp | ScanFlag::kOnvif));
    const DeviceRecord a = Device(1);
    const DeviceRecord b = Device(2);
    clock.SleepMs(40);
    udp->sink(&a, DISC_UDP_RECORD, {});
    udp->sink(nullptr, DISC_UDP_DONE, {});
    clock.SleepMs(25);
    onvif->sink(&b, DISC_ONVIF_RECORD, {});
    search->sink(&a, DISC_WSD_RECORD, {});
    onvif->sink(nullptr, DISC_ONVIF_DONE, {});
    run.pending().Push(Device(3));  // Apply's updated copy joins the same queue

    const ScanCounts counts = run.counts();
    EXPECT_EQ(counts.delivered, 3u);
    EXPECT_EQ(counts.udp, 1u);
    EXPECT_EQ(counts.onvif, 1u);
    EXPECT_EQ(counts.wsd, 1u);
    EXPECT_EQ(counts.lastAtMs - counts.firstAtMs, 25);
    EXPECT_EQ(run.pending().size(), 4u);

    // At most the pace's limit per take-in, oldest first, each stamped and offered.
    std::vector<DeviceStore::Outcome> outcomes;
    const auto note = [&](const DeviceStore::OfferResult& offer) { outcomes.push_back(offer.outcome); };
    EXPECT_EQ(run.TakeIn(store, {3, 1}, note), 3u);
    EXPECT_EQ(outcomes, (std::vector<DeviceStore::Outcome>{DeviceStore::Outcome::Added, DeviceStore::Outcome::Added,
                                                           DeviceStore::Outcome::Unchanged}));
    EXPECT_EQ(clock.NowMs(), 65 + 3);  // the window's 1 ms after each
    EXPECT_EQ(run.TakeIn(store, {100, 0}), 1u);
    EXPECT_EQ(store.size(), 3u);
    EXPECT_EQ(store.entries()[0].receivedAt, 1700000000);

    run.Start(Settings(ScanFlag::kUdp));
    EXPECT_EQ(run.counts().delivered, 0u);  // a new scan counts again
}

// A forged answer naming this computer, or an address no device has, would send the user's
// requests and passwords to a local program or to everyone; no path's record gets a row.
TEST_F(ScanRunTest, RecordsClaimingAnAddressNoDeviceHasOrThisComputersAreRefused)
{
    fakes.ownAddresses = {{127, 0, 0, 1}, {10, 77, 0, 1}, {192, 168, 7, 20}};
    run.Start(Settings(ScanFlag::kUdp | ScanFlag::kOnvif));
    struct Case {
        const char* what;
        Ipv4 address;
        bool listed;
    };
    const Case cases[] = {
        {"a device", {10, 77, 0, 5}, true},
        {"loopback", {127, 0, 0, 1}, false},
        {"loopback elsewhere in 127/8", {127, 0, 1, 1}, false},
        {"unspecified", {0, 0, 0, 0}, false},
        {"multicast", {224, 0, 0, 1}, false},
        {"limited broadcast", {255, 255, 255, 255}, false},
        {"our address on the scanned LAN", {10, 77, 0, 1}, false},
        {"our address on another network", {192, 168, 7, 20}, false},
    };
    for (const Case& c : cases) {
        for (const auto& [engine, code] : {std::pair{udp, DISC_UDP_RECORD}, std::pair{onvif, DISC_ONVIF_RECORD},
                                           std::pair{search, DISC_WSD_RECORD}}) {
            SCOPED_TRACE(std::string(c.what) + ", code " + std::to_string(code));
            DeviceRecord record = Device(9);
            std::memcpy(record.ipv4Address, c.address.data(), 4);
            const size_t before = run.pending().size();
            engine->sink(&record, code, {});
            EXPECT_EQ(run.pending().size() - before, c.listed ? 1u : 0u);
        }
    }
    EXPECT_EQ(run.counts().notRowAddress, (std::size(cases) - 1) * 3);
}

// The search has no end of its own; the scan stops waiting for it once the engines have ended
// and it has heard nothing for the quiet time, so a late answer still counts.
TEST_F(ScanRunTest, TheScanEndsWhenTheEnginesHaveEndedAndTheSearchIsQuiet)
{
    const int32_t high = static_cast<int32_t>(ScanSpeed::High);
    run.Start(Settings(ScanFlag::kUdp | ScanFlag::kOnvif));
    clock.SleepMs(300);
    search->sink(nullptr, DISC_WSD_RECORD, {});  // no record: not counted
    const DeviceRecord late = Device(4);
    search->sink(&late, DISC_WSD_RECORD, {});
    udp->running = onvif->running = false;
    EXPECT_FALSE(run.Ended(high));
    clock.SleepMs(SearchQuietMs(high) - 1);
    EXPECT_FALSE(run.Ended(high));
    clock.SleepMs(1);
    EXPECT_TRUE(run.Ended(high));
    EXPECT_EQ(SearchQuietMs(static_cast<int32_t>(ScanSpeed::Low)), 2 * SearchQuietMs(high));

    run.Start(Settings(ScanFlag::kUdp | ScanFlag::kOnvif));  // a search that hears nothing
    EXPECT_FALSE(run.Ended(high));
    onvif->running = udp->running = false;
    clock.SleepMs(SearchQuietMs(high));
    EXPECT_TRUE(run.Ended(high));
    run.Start(Settings(ScanFlag::kUdp));
    udp->running = false;
    EXPECT_TRUE(run.Ended(high));  // no search: the engines' end is the scan's
}

TEST_F(ScanRunTest, StopReachesTheEnginesWithAnEndButTheSearchOnlyAtTheRelease)
{
    run.Start(Settings(ScanFlag::kUdp | ScanFlag::kOnvif));
    run.RequestStop();
    EXPECT_TRUE(udp->stop.stop_requested());
    EXPECT_TRUE(onvif->stop.stop_requested());
    EXPECT_FALSE(search->stop.stop_requested());
    EXPECT_FALSE(search->destroyed);

    const int64_t before = clock.NowMs();
    run.Release();
    EXPECT_EQ(clock.NowMs() - before, kReleaseGraceMs);
    EXPECT_TRUE(udp->destroyed);
    EXPECT_TRUE(onvif->destroyed);
    EXPECT_TRUE(search->destroyed);
    EXPECT_FALSE(run.Busy());
    run.Release();
    EXPECT_EQ(clock.NowMs() - before, kReleaseGraceMs);  // nothing left to release
}

}  // namespace
