#include "discovery/store/pending_records.h"

#include "discovery/store/device_row_text.h"

namespace {

// Shorter address texts belong to records that carry no usable address.
constexpr size_t kShortestRowAddressText = 5;

}  // namespace

void PendingRecordQueue::Push(const DeviceRecord& record)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_records.push_back(record);
}

std::optional<DeviceRecord> PendingRecordQueue::TakeFirst()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_records.empty())
        return std::nullopt;
    DeviceRecord record = m_records.front();
    m_records.pop_front();
    return record;
}

size_t PendingRecordQueue::size() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records.size();
}

void PendingRecordQueue::Clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_records.clear();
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
        std::optional<DeviceRecord> record = pending.TakeFirst();
        if (!record)
            break;
        record->receivedAt = clock.WallSeconds();
        const DeviceStore::OfferResult result = store.Offer(*record);
        ++moved;
        if (onOffer)
            onOffer(result);
        if (pace.pauseMs > 0)
            clock.SleepMs(pace.pauseMs);
    }
    return moved;
}
