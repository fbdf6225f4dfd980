/*
 * Holds the records that discovery engines deliver in a mutex-guarded queue, then moves them into
 * the device store, either a paced batch per tick or all at once. Taken records stay in the vector
 * ahead of m_first and are dropped in bulk, so a take only advances an index. Each take-in stamps
 * receivedAt with wall-clock seconds just before Offer, because the store expects the record
 * already stamped.
 */
#include "discovery/store/pending_records.h"

#include "discovery/store/device_row_text.h"

namespace {

// Shorter address texts belong to records that carry no usable address.
constexpr size_t kShortestRowAddressText = 5;
// Taken records are dropped from the front once there are this many.
constexpr size_t kCompactAfter = 256;

}  // namespace

bool PendingRecordQueue::Push(const DeviceRecord& record, const RecordOrigin& origin)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Only untaken records count: with m_first at 10 and 65546 stored, 65536 wait and this push is
    // refused.
    if (m_records.size() - m_first >= kMaxPendingRecords) {
        ++m_dropped;
        return false;
    }
    m_records.push_back({record, origin});
    return true;
}

std::optional<PendingRecord> PendingRecordQueue::TakeFirst()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_first == m_records.size())
        return std::nullopt;
    PendingRecord pending = std::move(m_records[m_first++]);
    if (m_first == m_records.size()) {
        m_records.clear();
        m_first = 0;
    } else if (m_first >= kCompactAfter && m_first * 2 >= m_records.size()) {
        m_records.erase(m_records.begin(), m_records.begin() + static_cast<std::ptrdiff_t>(m_first));
        m_first = 0;
    }
    return pending;
}

std::vector<PendingRecord> PendingRecordQueue::TakeAll()
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<PendingRecord> all;
    all.swap(m_records);
    // The swapped-out vector still holds the already-taken records ahead of m_first; erasing them
    // leaves only the waiting ones, in order.
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(m_first));
    m_first = 0;
    return all;
}

size_t PendingRecordQueue::dropped() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dropped;
}

size_t PendingRecordQueue::size() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records.size() - m_first;
}

void PendingRecordQueue::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_records.clear();
    m_first = 0;
    m_dropped = 0;
}

bool RecordGetsRow(const DeviceRecord& record)
{
    return AddressText(record).size() >= kShortestRowAddressText;
}

size_t TakeInPendingRecords(PendingRecordQueue& pending, DeviceStore& store, Clock& clock, const TakeInPace& pace,
                            const OfferObserver& onOffer, const std::stop_token& stop)
{
    size_t moved = 0;
    while (moved < pace.limit && !stop.stop_requested()) {
        std::optional<PendingRecord> next = pending.TakeFirst();
        if (!next)
            break;
        next->record.receivedAt = clock.WallSeconds();
        const DeviceStore::OfferResult result = store.Offer(next->record, next->origin);
        ++moved;
        // A refused offer still counts as moved but reaches no observer, since its index means
        // nothing.
        if (onOffer && result.outcome != DeviceStore::Outcome::Refused)
            onOffer(result);
        if (pace.pauseMs > 0)
            clock.SleepMs(pace.pauseMs);
    }
    return moved;
}

size_t TakeInAllPendingRecords(PendingRecordQueue& pending, DeviceStore& store, Clock& clock)
{
    std::vector<PendingRecord> all = pending.TakeAll();
    const int64_t now = clock.WallSeconds();
    for (PendingRecord& next : all) {
        next.record.receivedAt = now;
        store.Offer(next.record, next.origin);
    }
    return all.size();
}
