#include "cli/scan_session.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>

#include "discovery/device_store.h"
#include "discovery/mac_ranges.h"
#include "discovery/onvif_discovery_engine.h"
#include "discovery/onvif_log_lines.h"
#include "discovery/onvif_multicast_probe.h"
#include "discovery/udp_discovery_engine.h"
#include "discovery/wsd_discovery_engine.h"
#include "discovery/wsd_probe_provider.h"
#include "platform/arp.h"
#include "platform/clock.h"
#include "platform/folders.h"

namespace {

constexpr int kTakeInPeriodMs = 300;
constexpr size_t kRecordsPerTakeIn = 100;
constexpr int kReleaseGraceMs = 300;
constexpr const char* kUdpLogName = "tavrin_u.txt";

// Records the engine delivers wait here until the next take-in, as in the window.
struct PendingRecords {
    std::mutex lock;
    std::vector<DeviceRecord> records;
    size_t delivered = 0;
    size_t udp = 0;
    size_t onvif = 0;
    size_t wsd = 0;
    int64_t firstAtMs = -1;
    int64_t lastAtMs = -1;

    static void Callback(const DeviceRecord* record, uint32_t code, void* context)
    {
        if ((code != DISC_UDP_RECORD && code != DISC_ONVIF_RECORD && code != DISC_WSD_RECORD) || record == nullptr)
            return;
        auto* pending = static_cast<PendingRecords*>(context);
        const int64_t now = SystemClock().NowMs();
        std::lock_guard<std::mutex> guard(pending->lock);
        pending->records.push_back(*record);
        ++pending->delivered;
        ++(code == DISC_UDP_RECORD ? pending->udp : code == DISC_ONVIF_RECORD ? pending->onvif : pending->wsd);
        if (pending->firstAtMs < 0)
            pending->firstAtMs = now;
        pending->lastAtMs = now;
    }

    // Moves at most `limit` records, oldest first, into the store.
    size_t MoveInto(DeviceStore& store, Clock& clock, size_t limit)
    {
        std::vector<DeviceRecord> batch;
        {
            std::lock_guard<std::mutex> guard(lock);
            const size_t n = std::min(limit, records.size());
            batch.assign(records.begin(), records.begin() + static_cast<long>(n));
            records.erase(records.begin(), records.begin() + static_cast<long>(n));
        }
        for (DeviceRecord& record : batch) {
            record.receivedAt = clock.WallSeconds();
            store.Offer(record);
        }
        return batch.size();
    }
};

// The ONVIF engines of one scan; the WS-Discovery search has no end of its own, so the scan
// gives it its listening time.
struct OnvifEngines {
    std::unique_ptr<OnvifDiscoveryEngine> onvif;
    std::unique_ptr<WsdDiscoveryEngine> wsd;
};

MacRangeTables LoadProgramMacRanges()
{
    if (auto tables = LoadMacRanges(ProgramMacRangesPath()))
        return std::move(*tables);
    std::cerr << "tavrin-cli scan: " << ProgramMacRangesPath()
              << " is missing; ONVIF devices are listed only with --advanced\n";
    return {};
}

OnvifEngines StartOnvifEngines(const ScanSettings& settings, const std::vector<std::string>& interfaces,
                               PendingRecords& pending, const std::atomic<int>& active)
{
    Clock& clock = SystemClock();
    OnvifEngines engines;
    engines.onvif = std::make_unique<OnvifDiscoveryEngine>(
        OnvifEngineServices{SystemNetwork(), clock, SystemArp(), ProcessOnvifDeviceMap(),
                            MakeGsoapDeepProbeClient(clock), LoadProgramMacRanges(), DataFolder() + kOnvifLogName});
    engines.onvif->LimitToInterfaces(interfaces);
    engines.onvif->settings = settings;
    std::vector<Ipv4> probing;
    for (const LocalIpv4& local : engines.onvif->LocalAddresses()) {
        if (probing.size() < kMaxProbingAddresses)
            probing.push_back(local.address);
    }
    auto makeProvider = [probing, &clock]() -> std::unique_ptr<WsdDiscoveryProvider> {
        return std::make_unique<ProbeWsdProvider>(SystemNetwork(), clock, probing);
    };
    engines.wsd = std::make_unique<WsdDiscoveryEngine>(
        WsdEngineServices{clock, SystemArp(), makeProvider, DataFolder() + kWsdLogName}, &PendingRecords::Callback,
        &pending);
    engines.wsd->saveLog = (settings.scanFlags & ScanFlag::kSaveLog) != 0;
    engines.onvif->Start(&PendingRecords::Callback, &pending, &active);
    engines.wsd->Start();
    return engines;
}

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

}  // namespace

ScanResult RunScanSession(const ScanSettings& settings, const std::vector<std::string>& interfaces,
                          const std::atomic<bool>& interrupted)
{
    Clock& clock = SystemClock();
    const int64_t scanStart = clock.NowMs();
    DeviceStore store;
    PendingRecords pending;
    std::atomic<int> active{1};
    {
        std::unique_ptr<UdpDiscoveryEngine> udp;
        if (settings.scanFlags & ScanFlag::kUdp) {
            udp = std::make_unique<UdpDiscoveryEngine>(SystemNetwork(), clock, DataFolder() + kUdpLogName);
            udp->settings = settings;
            udp->LimitToInterfaces(interfaces);
            udp->Start(&PendingRecords::Callback, &pending, &active);
        }
        OnvifEngines onvif;
        if (settings.scanFlags & ScanFlag::kOnvif)
            onvif = StartOnvifEngines(settings, interfaces, pending, active);
        const int64_t start = clock.NowMs();
        auto running = [&] {
            return (udp && udp->IsRunning()) || (onvif.onvif && onvif.onvif->IsRunning()) ||
                   (onvif.wsd && clock.NowMs() - start < kWsdSearchListenMs);
        };
        while (running()) {
            if (interrupted)
                active = 0;  // the engines' deliverers stop at their next look
            clock.SleepMs(kTakeInPeriodMs);
            pending.MoveInto(store, clock, kRecordsPerTakeIn);
        }
        if (udp)
            udp->RequestStop();
        if (onvif.onvif)
            onvif.onvif->RequestStop();
        clock.SleepMs(kReleaseGraceMs);
    }
    while (pending.MoveInto(store, clock, kRecordsPerTakeIn) > 0) {
    }
    ScanResult result;
    result.devices = SortedByAddress(store.entries());
    result.records = pending.delivered;
    result.udpRecords = pending.udp;
    result.onvifRecords = pending.onvif;
    result.wsdRecords = pending.wsd;
    result.elapsedMs = clock.NowMs() - scanStart;
    result.deliveryMs = pending.firstAtMs < 0 ? 0 : pending.lastAtMs - pending.firstAtMs;
    return result;
}
