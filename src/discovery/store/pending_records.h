#pragma once
// Records the discovery engines deliver wait here until a take-in moves them into the device
// store (the scan run owns the one queue, discovery/scan_run.h). Engines and Apply push from
// any thread; only the scan's owner takes.

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "discovery/store/device_record.h"
#include "discovery/store/device_store.h"
#include "discovery/store/record_origin.h"
#include "platform/clock.h"

// Records waiting at most; a flood beyond them is dropped and counted rather than held (about
// 19 MiB of records, several replies from each of ten thousand devices).
constexpr size_t kMaxPendingRecords = 65536;

struct PendingRecord {
    DeviceRecord record;
    RecordOrigin origin;
};

class PendingRecordQueue {
public:
    // False (and counted) when the queue is full.
    bool Push(const DeviceRecord& record, const RecordOrigin& origin = {});
    std::optional<PendingRecord> TakeFirst();
    // Every waiting record, in order, in one take.
    std::vector<PendingRecord> TakeAll();
    size_t size() const;
    // Records refused since the last Clear.
    size_t dropped() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    // Records are taken from m_first on; the taken ones go when they are the larger part, so
    // a push is one copy into a growing array, not an allocation per record.
    std::vector<PendingRecord> m_records;
    size_t m_first = 0;
    size_t m_dropped = 0;
};

// At most this many records per take-in tick, one tick every kTakeInPeriodMs.
constexpr size_t kRecordsPerTakeIn = 100;
constexpr int kTakeInPeriodMs = 300;

// How a take-in goes: at most limit records, each followed by a pause. Neither the window nor
// the CLI pauses: a pause on the window's thread holds its event loop (100 records with 1 ms
// each blocked it for over 100 ms a tick), and the window inserts a tick's rows at once.
struct TakeInPace {
    size_t limit = kRecordsPerTakeIn;
    int64_t pauseMs = 0;
};
constexpr TakeInPace kWindowTakeIn{kRecordsPerTakeIn, 0};

// A record whose address text has 4 characters or fewer stays in the store without a row.
bool RecordGetsRow(const DeviceRecord& record);

using OfferObserver = std::function<void(const DeviceStore::OfferResult&)>;

// One take-in tick: until a stop is requested and at most pace.limit times, the first pending
// record is stamped with the wall-clock seconds, offered to the store and, unless the store
// refused it, reported to onOffer (which may be empty); then the pace's pause. Returns how
// many were taken from the queue.
size_t TakeInPendingRecords(PendingRecordQueue& pending, DeviceStore& store, Clock& clock, const TakeInPace& pace,
                            const OfferObserver& onOffer, const std::stop_token& stop = {});

// After the scan (tavrin-cli, which has no rows to keep smooth): every pending record at once,
// stamped and offered as a take-in does. Returns how many.
size_t TakeInAllPendingRecords(PendingRecordQueue& pending, DeviceStore& store, Clock& clock);
