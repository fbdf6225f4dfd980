#pragma once
// One entry per device, whatever path found it and however often. Every incoming record is
// offered to the entries in turn; the first entry that claims it decides, and a record no
// entry claims becomes a new entry.

#include <cstddef>
#include <vector>

#include "discovery/store/device_record.h"

// Two reports of one device within this time keep what ONVIF said first.
constexpr int64_t kOnvifRefreshSeconds = 120;

class DeviceStore {
public:
    enum class Outcome {
        Added,      // a new entry at the end
        Changed,    // the entry took (part of) the record and now shows something else
        Unchanged,  // the entry claimed the record and shows the same as before
    };
    struct OfferResult {
        Outcome outcome;
        size_t index;
    };

    // record.receivedAt is already stamped by the caller.
    OfferResult Offer(const DeviceRecord& record);
    void Clear() { m_entries.clear(); }

    const std::vector<DeviceRecord>& entries() const { return m_entries; }
    size_t size() const { return m_entries.size(); }

private:
    std::vector<DeviceRecord> m_entries;
};

bool SameAddress(const DeviceRecord& a, const DeviceRecord& b);
// Every field but receivedAt is equal.
bool SameContents(const DeviceRecord& a, const DeviceRecord& b);
