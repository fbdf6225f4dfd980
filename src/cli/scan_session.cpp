#include "cli/scan_session.h"

#include <algorithm>
#include <iostream>

#include "discovery/onvif/mac_ranges.h"
#include "discovery/scan_run.h"
#include "discovery/store/device_store.h"
#include "platform/clock.h"

namespace {

std::vector<DeviceRecord> SortedByAddress(std::vector<DeviceRecord> devices)
{
    std::stable_sort(devices.begin(), devices.end(), [](const DeviceRecord& a, const DeviceRecord& b) {
        if (a.ipVersion != b.ipVersion)
            return a.ipVersion < b.ipVersion;
        const size_t n = a.ipVersion == kIpVersion4 ? 4 : 16;
        return std::lexicographical_compare(a.ipv6Address, a.ipv6Address + n, b.ipv6Address, b.ipv6Address + n);
    });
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
    DeviceStore store;
    // Records wait for the next take-in as in the window; the CLI takes them without pauses.
    const TakeInPace pace{kRecordsPerTakeIn, 0};
    ScanRun run(clock, SystemScanEngines(clock, TellMacRangesMissing));
    run.Start(settings, interfaces);
    while (run.Busy() || run.SearchListening()) {
        if (interrupted)
            run.RequestStop();  // the engines' deliverers stop at their next look
        clock.SleepMs(kTakeInPeriodMs);
        run.TakeIn(store, pace);
    }
    run.Release();
    while (run.TakeIn(store, pace) > 0) {
    }
    const ScanCounts counts = run.counts();
    ScanResult result;
    result.devices = SortedByAddress(store.entries());
    result.records = counts.delivered;
    result.udpRecords = counts.udp;
    result.onvifRecords = counts.onvif;
    result.wsdRecords = counts.wsd;
    result.elapsedMs = clock.NowMs() - scanStart;
    result.deliveryMs = counts.firstAtMs < 0 ? 0 : counts.lastAtMs - counts.firstAtMs;
    return result;
}
