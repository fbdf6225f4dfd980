#pragma once
// Every ONVIF device the multicast probe has heard of during this program run. The map is
// never cleared: a device found once is offered again at every later scan, and only the ARP
// step keeps absent devices out of the list.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/onvif/probe_match_parser.h"

// Bounds on what the LAN can make us keep for the whole run.
constexpr size_t kOnvifDeviceMapMaxEntries = 8192;
constexpr size_t kOnvifDeviceMaxHosts = 32;
// Identifiers up to this length are too short to be unique; such devices go by address.
constexpr size_t kOnvifShortIdentifierLength = 19;

struct OnvifDeviceEntry {
    std::string endpointId;
    std::string name;
    std::map<std::string, uint16_t> hosts;  // host text to port; a host keeps its first port
    // Another device answered with the same identifier from other addresses (firmware clones
    // ship one UUID): both are listed, each in an entry of its own, and marked.
    bool idShared = false;
};

class OnvifDeviceMap {
public:
    // Finds or inserts the match's entry and merges the match into it. A match whose
    // identifier is known but which shares no address with its entry is another device: it
    // gets an entry keyed by the identifier and its first address.
    void Add(const ProbeMatchInfo& match);
    // A copy in key order, so the record step runs without the lock.
    std::vector<std::pair<std::string, OnvifDeviceEntry>> Snapshot() const;
    size_t size() const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, OnvifDeviceEntry> m_entries;
};

// The identifier when it is longer than 19 characters, else "host:port" of the first address.
std::string OnvifDeviceKey(const ProbeMatchInfo& match);

// The one map of the process, shared by every ONVIF engine.
OnvifDeviceMap& ProcessOnvifDeviceMap();
