#pragma once
// Records the discovery engines deliver wait here until the window's take-in timer moves them
// into the device store. Engines push from their own threads; only the window takes.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "discovery/store/device_record.h"
#include "discovery/store/device_store.h"
#include "platform/clock.h"

class PendingRecordQueue {
public:
    void Push(const DeviceRecord& record);
    std::optional<DeviceRecord> TakeFirst();
    size_t size() const;
    void Clear();

private:
    mutable std::mutex m_lock;
    std::deque<DeviceRecord> m_records;
};

// At most this many records per take-in tick, each followed by a 1 ms pause.
constexpr size_t kRecordsPerTakeIn = 100;
constexpr int kTakeInPeriodMs = 300;

// A record whose address text has 4 characters or fewer stays in the store without a row.
bool RecordGetsRow(const DeviceRecord& record);

// One take-in tick: while keepGoing and at most limit times, the first pending record is
// stamped with the wall-clock seconds, offered to the store and reported to onOffer; then a
// 1 ms pause. Returns how many were moved.
size_t TakeInPendingRecords(PendingRecordQueue& pending, DeviceStore& store, Clock& clock,
                            const std::atomic<bool>& keepGoing, size_t limit,
                            const std::function<void(const DeviceStore::OfferResult&)>& onOffer);
