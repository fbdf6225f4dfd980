#include "discovery/store/device_store.h"

#include <cstring>

namespace {

enum class Claim { None, Keep, Take, TakeHttpPortAlt };

bool IsOnvif(const DeviceRecord& r)
{
    return r.sourceKind == SourceKind::kOnvif;
}

template <typename T, size_t N> bool SameArray(const T (&a)[N], const T (&b)[N])
{
    return std::memcmp(a, b, sizeof a) == 0;
}

Claim ClaimOnvifRecord(const DeviceRecord& entry, const DeviceRecord& record)
{
    if (!SameAddress(entry, record))
        return Claim::None;
    if (IsOnvif(entry))
        return record.receivedAt - entry.receivedAt < kOnvifRefreshSeconds ? Claim::Keep : Claim::Take;
    // What the UDP exchange or the maintenance tool said is never replaced by ONVIF data.
    return entry.sourceKind == SourceKind::kTool ? Claim::TakeHttpPortAlt : Claim::Keep;
}

// Between two reports of the UDP exchange (or the tool) for one MAC the newer one always
// wins, so a device that moved shows its new address at once.
Claim ClaimOtherRecord(const DeviceRecord& entry, const DeviceRecord& record)
{
    if (IsOnvif(entry))
        return SameAddress(entry, record) ? Claim::Take : Claim::None;
    return SameArray(entry.mac, record.mac) ? Claim::Take : Claim::None;
}

Claim ClaimOf(const DeviceRecord& entry, const DeviceRecord& record)
{
    return IsOnvif(record) ? ClaimOnvifRecord(entry, record) : ClaimOtherRecord(entry, record);
}

}  // namespace

bool SameAddress(const DeviceRecord& a, const DeviceRecord& b)
{
    if (a.ipVersion != b.ipVersion)
        return false;
    if (a.ipVersion == kIpVersion4)
        return SameArray(a.ipv4Address, b.ipv4Address);
    return SameArray(a.ipv6Address, b.ipv6Address);
}

bool SameContents(const DeviceRecord& a, const DeviceRecord& b)
{
    return a.flags == b.flags && SameArray(a.name, b.name) && SameArray(a.firmwareVersion, b.firmwareVersion) &&
           SameArray(a.mac, b.mac) && a.ipVersion == b.ipVersion && SameArray(a.ipv6Address, b.ipv6Address) &&
           SameArray(a.networkMode, b.networkMode) && a.httpPort == b.httpPort && a.udpToolPort == b.udpToolPort &&
           a.httpPortAlt == b.httpPortAlt && a.controlPort == b.controlPort && a.sourceKind == b.sourceKind &&
           a.modelCode == b.modelCode && SameArray(a.pppoeAccount, b.pppoeAccount) &&
           SameArray(a.pppoePassword, b.pppoePassword) && SameArray(a.extendedTail, b.extendedTail) &&
           a.deviceKind == b.deviceKind && SameArray(a.extendedText, b.extendedText);
}

DeviceStore::OfferResult DeviceStore::Offer(const DeviceRecord& record)
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        DeviceRecord& entry = m_entries[i];
        switch (ClaimOf(entry, record)) {
        case Claim::None:
            continue;
        case Claim::Keep:
            return {Outcome::Unchanged, i};
        case Claim::TakeHttpPortAlt: {
            const bool differs = entry.httpPortAlt != record.httpPortAlt;
            entry.httpPortAlt = record.httpPortAlt;
            return {differs ? Outcome::Changed : Outcome::Unchanged, i};
        }
        case Claim::Take: {
            const bool differs = !SameContents(entry, record);
            entry = record;
            return {differs ? Outcome::Changed : Outcome::Unchanged, i};
        }
        }
    }
    m_entries.push_back(record);
    return {Outcome::Added, m_entries.size() - 1};
}
