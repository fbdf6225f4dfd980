/*
 * Keeps the ONVIF devices heard during the run in one map keyed by OnvifDeviceKey, and merges each
 * parsed probe match into its entry under the lock. When a match's identifier is known but it
 * shares no host with that entry, Add treats it as another device: it files the match under a
 * clone key and marks both entries. Snapshot copies the map, so readers work without holding the
 * lock.
 */
#include "discovery/onvif/onvif_device_map.h"

std::string OnvifDeviceKey(const ProbeMatchInfo& match)
{
    if (match.endpointId.size() > kOnvifShortIdentifierLength || match.addresses.empty())
        return match.endpointId;
    const OnvifHostPort& first = match.addresses.front();
    return first.host + ":" + std::to_string(first.port);
}

namespace {

bool SharesAHost(const OnvifDeviceEntry& entry, const ProbeMatchInfo& match)
{
    for (const OnvifHostPort& address : match.addresses) {
        if (entry.hosts.count(address.host) != 0)
            return true;
    }
    return false;
}

// Key and identifier are apart by a character no identifier or host text holds.
std::string CloneKey(const std::string& key, const ProbeMatchInfo& match)
{
    const OnvifHostPort& first = match.addresses.front();
    return key + '\n' + first.host + ":" + std::to_string(first.port);
}

}  // namespace

void OnvifDeviceMap::Add(const ProbeMatchInfo& match)
{
    std::string key = OnvifDeviceKey(match);
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_entries.find(key);
    // A clone is told apart only when both sides have addresses; otherwise the match merges into
    // the existing entry.
    if (found != m_entries.end() && !found->second.hosts.empty() && !match.addresses.empty() &&
        !SharesAHost(found->second, match)) {
        found->second.idShared = true;
        // The clone key adds the first address, so later answers from the same clone land in one
        // entry.
        key = CloneKey(key, match);
        found = m_entries.find(key);
    }
    const bool clone = key.find('\n') != std::string::npos;
    if (found == m_entries.end()) {
        // A full map drops new devices but still updates existing ones.
        if (m_entries.size() >= kOnvifDeviceMapMaxEntries)
            return;
        found = m_entries.emplace(key, OnvifDeviceEntry{}).first;
    }
    OnvifDeviceEntry& entry = found->second;
    entry.idShared = entry.idShared || clone;
    entry.endpointId = match.endpointId;
    if (!match.name.empty())
        entry.name = match.name;
    for (const OnvifHostPort& address : match.addresses) {
        if (entry.hosts.size() >= kOnvifDeviceMaxHosts)
            break;
        // emplace leaves an existing host's port unchanged.
        entry.hosts.emplace(address.host, address.port);
    }
}

std::vector<std::pair<std::string, OnvifDeviceEntry>> OnvifDeviceMap::Snapshot() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return {m_entries.begin(), m_entries.end()};
}

size_t OnvifDeviceMap::size() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_entries.size();
}

OnvifDeviceMap& ProcessOnvifDeviceMap()
{
    static OnvifDeviceMap map;
    return map;
}
