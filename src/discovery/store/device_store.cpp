#include "discovery/store/device_store.h"

#include <algorithm>
#include <cstring>

#include "discovery/store/device_row_text.h"

namespace {

enum class Claim { None, Keep, Take, TakeHttpPortAlt, Mark, MarkHeardOn };

bool IsOnvif(const DeviceRecord& r)
{
    return r.sourceKind == SourceKind::kOnvif;
}

template <typename T, size_t N> bool SameArray(const T (&a)[N], const T (&b)[N])
{
    return std::memcmp(a, b, sizeof a) == 0;
}

std::string AddressKey(const DeviceRecord& r)
{
    const size_t size = r.ipVersion == kIpVersion4 ? 4 : 16;
    std::string key(1, static_cast<char>(r.ipVersion == kIpVersion4 ? 4 : 6));
    key.append(reinterpret_cast<const char*>(r.ipv6Address), size);
    return key;
}

std::string MacKey(const DeviceRecord& r)
{
    return std::string(reinterpret_cast<const char*>(r.mac), sizeof r.mac);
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

// Another host says the device is elsewhere: both replies name their sender, and they differ.
bool ClaimedElsewhereByAnother(const DeviceRecord& entry, const DeviceEntryInfo& info, const DeviceRecord& record,
                               const RecordOrigin& origin)
{
    return !SameAddress(entry, record) && info.origin.sender && origin.sender && *info.origin.sender != *origin.sender;
}

// The same MAC heard at another local address: one of the two may be a look-alike on the other
// network, and nothing tells which. The address decides, not the interface's name: a broadcast
// reply may be reported on any interface that shares the address's network.
bool HeardOnAnotherInterface(const DeviceEntryInfo& info, const RecordOrigin& origin)
{
    return info.origin.heardOn && origin.heardOn && info.origin.heardOn->localAddress != origin.heardOn->localAddress;
}

// Between two reports of the UDP exchange (or the tool) for one MAC the newer one wins, so a
// device that moved shows its new address at once, unless another sender than the one its
// address came from says so, or the report came in on another interface.
Claim ClaimOtherRecord(const DeviceRecord& entry, const DeviceEntryInfo& info, const DeviceRecord& record,
                       const RecordOrigin& origin)
{
    if (IsOnvif(entry))
        return SameAddress(entry, record) ? Claim::Take : Claim::None;
    if (!SameArray(entry.mac, record.mac))
        return Claim::None;
    if (ClaimedElsewhereByAnother(entry, info, record, origin))
        return Claim::Mark;
    return HeardOnAnotherInterface(info, origin) ? Claim::MarkHeardOn : Claim::Take;
}

// False when it was noted already or the list is full.
bool NoteAlsoHeardOn(DeviceEntryInfo& info, const HeardOn& heardOn)
{
    const auto sameAddress = [&heardOn](const HeardOn& known) { return known.localAddress == heardOn.localAddress; };
    if (info.alsoHeardOn.size() >= kMaxAlsoHeardOn ||
        std::any_of(info.alsoHeardOn.begin(), info.alsoHeardOn.end(), sameAddress))
        return false;
    info.alsoHeardOn.push_back(heardOn);
    return true;
}

bool SameClaim(const std::optional<AddressConflict>& old, const DeviceRecord& record, const RecordOrigin& origin)
{
    return old && SameContents(old->claim, record) && old->sender == origin.sender;
}

const std::set<size_t>* Find(const std::map<std::string, std::set<size_t>>& index, const std::string& key)
{
    const auto found = index.find(key);
    return found == index.end() || found->second.empty() ? nullptr : &found->second;
}

void Update(std::map<std::string, std::set<size_t>>& index, const std::string& key, size_t entry, bool add)
{
    if (add) {
        index[key].insert(entry);
        return;
    }
    const auto found = index.find(key);
    if (found == index.end())
        return;
    found->second.erase(entry);
    if (found->second.empty())
        index.erase(found);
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

std::string ConflictText(const DeviceEntryInfo& info)
{
    std::string text;
    if (info.conflict) {
        text = "also claimed at " + AddressText(info.conflict->claim);
        if (info.conflict->sender)
            text += " by a reply from " + DottedText(info.conflict->sender->data());
    }
    if (info.origin.idConflict)
        text += std::string(text.empty() ? "" : "; ") + "another device answers with the same ONVIF id";
    for (const HeardOn& other : info.alsoHeardOn) {
        text += text.empty() ? "" : "; ";
        text += "also heard on " + other.interfaceName + " (" + DottedText(other.localAddress.data()) + ")";
    }
    return text;
}

std::optional<size_t> DeviceStore::FirstClaimant(const DeviceRecord& record) const
{
    // Only entries with the record's address (ONVIF records; UDP records meeting an ONVIF
    // entry) or its MAC (UDP records meeting one another) can claim; the first of them is the
    // one the walk in entry order would meet first.
    std::optional<size_t> first;
    const auto consider = [&first](const std::set<size_t>* indexes) {
        if (indexes && (!first || *indexes->begin() < *first))
            first = *indexes->begin();
    };
    if (IsOnvif(record)) {
        consider(Find(m_indexes.byAddress, AddressKey(record)));
    } else {
        consider(Find(m_indexes.onvifByAddress, AddressKey(record)));
        consider(Find(m_indexes.byMac, MacKey(record)));
    }
    return first;
}

void DeviceStore::IndexEntry(size_t index, bool add)
{
    const DeviceRecord& entry = m_entries[index];
    Update(m_indexes.byAddress, AddressKey(entry), index, add);
    if (IsOnvif(entry))
        Update(m_indexes.onvifByAddress, AddressKey(entry), index, add);
    else
        Update(m_indexes.byMac, MacKey(entry), index, add);
}

void DeviceStore::Replace(size_t index, const DeviceRecord& record)
{
    IndexEntry(index, false);
    m_entries[index] = record;
    IndexEntry(index, true);
}

DeviceStore::OfferResult DeviceStore::Offer(const DeviceRecord& record, const RecordOrigin& origin)
{
    OfferResult result = Place(record, origin);
    if (result.outcome == Outcome::Refused)
        return result;
    // A shared discovery id and a dual-stack device's IPv6 address stay whichever report the
    // entry keeps.
    RecordOrigin& kept = m_infos[result.index].origin;
    bool marked = false;
    if (origin.idConflict && !kept.idConflict)
        kept.idConflict = marked = true;
    if (origin.ipv6Address && kept.ipv6Address != origin.ipv6Address) {
        kept.ipv6Address = origin.ipv6Address;
        marked = true;
    }
    if (marked && result.outcome == Outcome::Unchanged)
        result.outcome = Outcome::Changed;
    return result;
}

DeviceStore::OfferResult DeviceStore::Place(const DeviceRecord& record, const RecordOrigin& origin)
{
    if (const auto claimant = FirstClaimant(record)) {
        const size_t i = *claimant;
        DeviceRecord& entry = m_entries[i];
        DeviceEntryInfo& info = m_infos[i];
        const Claim claim =
            IsOnvif(record) ? ClaimOnvifRecord(entry, record) : ClaimOtherRecord(entry, info, record, origin);
        switch (claim) {
        case Claim::None:  // the indexes name only entries that claim
        case Claim::Keep:
            return {Outcome::Unchanged, i};
        case Claim::TakeHttpPortAlt: {
            const bool differs = entry.httpPortAlt != record.httpPortAlt;
            entry.httpPortAlt = record.httpPortAlt;
            return {differs ? Outcome::Changed : Outcome::Unchanged, i};
        }
        case Claim::Mark: {
            const bool differs = !SameClaim(info.conflict, record, origin);
            info.conflict = AddressConflict{record, origin.sender};
            return {differs ? Outcome::Changed : Outcome::Unchanged, i};
        }
        case Claim::MarkHeardOn:
            return {NoteAlsoHeardOn(info, *origin.heardOn) ? Outcome::Changed : Outcome::Unchanged, i};
        case Claim::Take: {
            const bool differs = !SameContents(entry, record);
            Replace(i, record);
            if (origin.sender || origin.heardOn) {
                const RecordOrigin before = info.origin;
                info.origin = origin;
                info.origin.idConflict = before.idConflict || origin.idConflict;
                if (!origin.ipv6Address)
                    info.origin.ipv6Address = before.ipv6Address;
            }
            return {differs ? Outcome::Changed : Outcome::Unchanged, i};
        }
        }
    }
    if (m_entries.size() >= kMaxStoredDevices) {
        ++m_refused;
        return {Outcome::Refused, m_entries.size()};
    }
    m_entries.push_back(record);
    m_infos.push_back({origin, std::nullopt, {}});
    IndexEntry(m_entries.size() - 1, true);
    return {Outcome::Added, m_entries.size() - 1};
}

void DeviceStore::Clear()
{
    m_entries.clear();
    m_infos.clear();
    m_indexes = Indexes{};
    m_refused = 0;
}

const DeviceEntryInfo* DeviceStore::InfoOf(const DeviceRecord& record) const
{
    const std::set<size_t>* sameMac = Find(m_indexes.byMac, MacKey(record));
    if (sameMac == nullptr)
        return nullptr;
    for (size_t index : *sameMac) {
        if (SameAddress(m_entries[index], record))
            return &m_infos[index];
    }
    return nullptr;
}

std::optional<HeardOn> DeviceStore::HeardOnOf(const DeviceRecord& record) const
{
    const DeviceEntryInfo* info = InfoOf(record);
    return info ? info->origin.heardOn : std::nullopt;
}

std::vector<HeardOn> DeviceStore::AlsoHeardOnOf(const DeviceRecord& record) const
{
    const DeviceEntryInfo* info = InfoOf(record);
    return info ? info->alsoHeardOn : std::vector<HeardOn>{};
}
