#include "cli/scan_session.h"

#include <algorithm>
#include <iostream>

#include "discovery/onvif/mac_ranges.h"
#include "discovery/scan_run.h"
#include "platform/clock.h"

namespace {

// How often the loop looks at the take-in's and the end's times, and at Ctrl-C.
constexpr int kLoopStepMs = 50;

// Indexes are sorted, not the devices: a flooded list holds tens of thousands of them, and
// Ctrl-C wants its answer at once.
std::vector<ScannedDevice> SortedByAddress(const DeviceStore& store)
{
    const std::vector<DeviceRecord>& entries = store.entries();
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&entries](size_t x, size_t y) {
        const DeviceRecord& a = entries[x];
        const DeviceRecord& b = entries[y];
        if (a.ipVersion != b.ipVersion)
            return a.ipVersion < b.ipVersion;
        const size_t n = a.ipVersion == kIpVersion4 ? 4 : 16;
        return std::lexicographical_compare(a.ipv6Address, a.ipv6Address + n, b.ipv6Address, b.ipv6Address + n);
    });
    std::vector<ScannedDevice> devices;
    devices.reserve(order.size());
    for (size_t i : order)
        devices.push_back({entries[i], store.info(i)});
    return devices;
}

void TellMacRangesMissing()
{
    std::cerr << "tavrin-cli scan: " << kMacRangesFileName
              << " is missing beside the program; ONVIF devices are listed only with --advanced\n";
}

}  // namespace

ScanResult RunScanSession(const ScanSettings& settings, const std::vector<std::string>& interfaces,
                          const std::atomic<bool>& interrupted)
{
    Clock& clock = SystemClock();
    const int64_t scanStart = clock.NowMs();
    auto kept = std::make_unique<DeviceStore>();
    DeviceStore& store = *kept;
    // Records wait for the next take-in as in the window; the CLI takes them without pauses.
    const TakeInPace pace{kRecordsPerTakeIn, 0};
    ScanRun run(clock, SystemScanEngines(clock, TellMacRangesMissing));
    run.Start(settings, interfaces);
    int64_t nextTakeIn = clock.NowMs() + kTakeInPeriodMs;
    while (!interrupted && !run.Ended(settings.scanSpeed)) {
        clock.SleepMs(kLoopStepMs);
        if (clock.NowMs() >= nextTakeIn) {
            run.TakeIn(store, pace);
            nextTakeIn += kTakeInPeriodMs;
        }
    }
    // Ctrl-C wants the scan over now, not the engines' last records.
    run.Release(!interrupted);
    // What was delivered by then is printed, also after Ctrl-C; the pending queue's cap bounds
    // this last take-in, which takes the whole queue at once.
    TakeInAllPendingRecords(run.pending(), store, clock);
    const ScanCounts counts = run.counts();
    ScanResult result;
    result.devices = SortedByAddress(store);
    result.store = std::move(kept);
    result.records = counts.delivered;
    result.udpRecords = counts.udp;
    result.onvifRecords = counts.onvif;
    result.wsdRecords = counts.wsd;
    result.kernelDrops = counts.kernelDrops;
    result.queueDrops = counts.queueDrops;
    result.pendingDropped = counts.pendingDropped;
    result.notRowAddress = counts.notRowAddress;
    result.storeRefused = store.refused();
    result.elapsedMs = clock.NowMs() - scanStart;
    result.deliveryMs = counts.firstAtMs < 0 ? 0 : counts.lastAtMs - counts.firstAtMs;
    return result;
}
