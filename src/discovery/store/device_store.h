#pragma once
// One entry per device, whatever path found it and however often. Every incoming record is
// offered to the entries in turn; the first entry that claims it decides, and a record no
// entry claims becomes a new entry. The entries are indexed by MAC and by address, so that
// an offer costs the same with ten devices or tens of thousands.
//
// Beside each record the store keeps where its data came from (the reply's sender, the local
// address and interface it was heard on) and, when a second reply from another sender put the
// device at another address, that claim as a mark: the entry keeps its address rather than
// moving silently where any host on the LAN says.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "discovery/store/device_record.h"
#include "discovery/store/record_origin.h"

// Two reports of one device within this time keep what ONVIF said first.
constexpr int64_t kOnvifRefreshSeconds = 120;
// A LAN cannot make the store hold more devices than this; later new devices are refused
// (and counted). Tens of thousands: the largest sites hold a few thousand.
constexpr size_t kMaxStoredDevices = 32768;

// A reply that put the device at another address than its entry's, sent from another host
// than the reply the entry's address came from.
struct AddressConflict {
    DeviceRecord claim;          // the refused record, with the address it claimed
    std::optional<Ipv4> sender;  // where that reply came from
};

// Other interfaces than its origin's that an entry is heard on at most; a flood of look-alikes
// adds nothing beyond them.
constexpr size_t kMaxAlsoHeardOn = 8;

struct DeviceEntryInfo {
    RecordOrigin origin;                      // of the record the entry holds
    std::optional<AddressConflict> conflict;  // the latest refused claim, if any
    // Where else a reply with the entry's MAC and address was heard: another interface than the
    // origin's. Another host may pose as the device there, so both places are kept and
    // neither replaces the other.
    std::vector<HeardOn> alsoHeardOn;
};

class DeviceStore {
public:
    enum class Outcome {
        Added,      // a new entry at the end
        Changed,    // the entry took (part of) the record, or a mark, and now shows something else
        Unchanged,  // the entry claimed the record and shows the same as before
        Refused,    // a new device beyond kMaxStoredDevices; nothing was stored
    };
    struct OfferResult {
        Outcome outcome;
        size_t index;  // of the entry; not meaningful for Refused
    };

    // record.receivedAt is already stamped by the caller. A record without origin (Apply's
    // updated copy) leaves the entry's origin as it was.
    OfferResult Offer(const DeviceRecord& record, const RecordOrigin& origin = {});
    void Clear();

    const std::vector<DeviceRecord>& entries() const { return m_entries; }
    const DeviceEntryInfo& info(size_t index) const { return m_infos[index]; }
    size_t size() const { return m_entries.size(); }
    // Where the entry of the UDP exchange or the tool with the record's MAC and address was
    // heard; none when there is no such entry or its path did not tell.
    std::optional<HeardOn> HeardOnOf(const DeviceRecord& record) const;
    // The other interfaces that entry was heard on (DeviceEntryInfo::alsoHeardOn).
    std::vector<HeardOn> AlsoHeardOnOf(const DeviceRecord& record) const;
    // New devices refused since the last Clear.
    size_t refused() const { return m_refused; }

private:
    using Key = std::string;
    struct Indexes {
        std::map<Key, std::set<size_t>> byMac;           // entries not from ONVIF
        std::map<Key, std::set<size_t>> byAddress;       // every entry
        std::map<Key, std::set<size_t>> onvifByAddress;  // ONVIF entries
    };

    // Offer without the idConflict mark.
    OfferResult Place(const DeviceRecord& record, const RecordOrigin& origin);
    std::optional<size_t> FirstClaimant(const DeviceRecord& record) const;
    const DeviceEntryInfo* InfoOf(const DeviceRecord& record) const;
    void IndexEntry(size_t index, bool add);
    void Replace(size_t index, const DeviceRecord& record);

    std::vector<DeviceRecord> m_entries;
    std::vector<DeviceEntryInfo> m_infos;
    Indexes m_indexes;
    size_t m_refused = 0;
};

bool SameAddress(const DeviceRecord& a, const DeviceRecord& b);
// Every field but receivedAt is equal.
bool SameContents(const DeviceRecord& a, const DeviceRecord& b);
// "also claimed at ADDRESS by a reply from SENDER" for a marked entry, and "also heard on
// INTERFACE (ADDRESS)" for each other interface; empty for others.
std::string ConflictText(const DeviceEntryInfo& info);
