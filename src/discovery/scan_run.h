#pragma once
// One scan as the window and tavrin-cli run it: the engines the settings ask for, the one
// queue their records wait in, and the take-in that moves them into a device store. The
// owner drives the pace: it starts, asks whether the scan is busy, takes in at most N
// records at a time, and stops and releases the engines. Records the owner adds itself
// (Apply's updated copies) go into the same queue.
//
// Every record any engine delivers passes through this one queue and this one take-in, so
// that a change to how records are queued, counted or taken in is made here once. A record
// whose address no device can have, or that names this computer, is refused on the way in.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "discovery/scan_engines.h"
#include "discovery/scan_settings.h"
#include "discovery/store/device_store.h"
#include "discovery/store/pending_records.h"
#include "platform/clock.h"

// The engines' last records get this long after a stop before the engines are destroyed.
constexpr int kReleaseGraceMs = 300;

// How long the WS-Discovery search must have heard nothing before a scan whose engines have
// ended stops waiting for it, in the window as in tavrin-cli: two of the window's 500 ms
// ticks at High speed, four at the others.
int SearchQuietMs(int32_t scanSpeed);

// What the engines delivered since the scan started, by path, and what was lost on the way.
struct ScanCounts {
    size_t delivered = 0;
    size_t udp = 0;
    size_t onvif = 0;
    size_t wsd = 0;
    int64_t firstAtMs = -1;  // the clock's time of the first record delivered, -1 before it
    int64_t lastAtMs = -1;
    int64_t lastSearchAtMs = -1;  // of the search's last record
    uint64_t kernelDrops = 0;     // replies the system dropped for want of receive buffer
    uint64_t queueDrops = 0;      // replies the engines dropped, their queues being full
    size_t pendingDropped = 0;    // records refused by the full pending queue
    size_t notRowAddress = 0;     // records refused for their address (IsRowAddress)
};

class ScanRun {
public:
    ScanRun(Clock& clock, MakeScanEngines makeEngines);
    // Releases the engines of a scan still running.
    ~ScanRun();
    ScanRun(const ScanRun&) = delete;
    ScanRun& operator=(const ScanRun&) = delete;

    // Makes and starts the engines the settings ask for, from the named interfaces only
    // (none: every one). A scan still running is released first. The counts start again;
    // the pending records stay.
    void Start(const ScanSettings& settings, const std::vector<std::string>& interfaces = {});
    // True while the UDP or the ONVIF engine still runs.
    bool Busy() const;
    // True while the WS-Discovery search still listens; it has no end of its own, so a
    // scan that wants its records waits for this too.
    bool SearchListening() const;
    // The scan's own end: no engine runs any more, and the search no longer listens or has
    // heard nothing for SearchQuietMs of the speed (since the start, when it heard nothing).
    bool Ended(int32_t scanSpeed) const;
    // The UDP and ONVIF engines stop; the search goes on until the release.
    void RequestStop();
    // Stops, gives the engines the grace time (unless the user is in a hurry: Ctrl-C) and
    // destroys them; nothing when no scan was started since the last release.
    void Release(bool grace = true);

    // Moves at most pace.limit pending records into store (see TakeInPendingRecords).
    size_t TakeIn(DeviceStore& store, const TakeInPace& pace, const OfferObserver& onOffer = {},
                  const std::stop_token& stop = {});
    PendingRecordQueue& pending() { return m_pending; }
    ScanCounts counts() const;

private:
    DiscoverySink Sink();
    // The engines' drop counts, kernelDrops and queueDrops filled.
    ScanCounts WithEngineDrops(ScanCounts counts) const;

    Clock& m_clock;
    MakeScanEngines m_makeEngines;
    ScanEngines m_engines;
    bool m_started = false;
    int64_t m_startedAtMs = 0;
    std::stop_source m_stop;
    PendingRecordQueue m_pending;
    // Written by the engines' threads for every record, so without a lock.
    std::atomic<size_t> m_delivered{0};
    std::atomic<size_t> m_udp{0};
    std::atomic<size_t> m_onvif{0};
    std::atomic<size_t> m_wsd{0};
    std::atomic<size_t> m_notRowAddress{0};
    std::atomic<int64_t> m_firstAtMs{-1};
    std::atomic<int64_t> m_lastAtMs{-1};
    std::atomic<int64_t> m_lastSearchAtMs{-1};
    // The drop counts of the engines last released, which go with them.
    uint64_t m_releasedKernelDrops = 0;
    uint64_t m_releasedQueueDrops = 0;
};
