#pragma once
// Records from the matches of the deep scan's WS-Discovery 1.1 probes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "discovery/discovery_log.h"
#include "discovery/onvif/mac_ranges.h"
#include "discovery/scan_settings.h"
#include "discovery/store/device_record.h"
#include "platform/arp.h"

constexpr size_t kProbeMatchEntryTextMax = 1023;
constexpr size_t kProbeMatchEntryIdMax = 128;
// Longest raw scope name taken before decoding.
constexpr size_t kDeepScopeNameMax = 38;

// One ProbeMatches message as the deep scan queues it: its first match's XAddrs and first
// scope text, and the message's MessageID, each cut to its limit.
struct ProbeMatchEntry {
    std::string xaddrs;
    std::string scopes;
    std::string messageId;
};

ProbeMatchEntry MakeProbeMatchEntry(const char* xaddrs, const char* scopes, const char* messageId);

struct DeepMatchAddress {
    std::string host;
    uint16_t port = 0;
    std::string path;
};

// The first http, https or rtsp address of the XAddrs text; nothing unless its path names
// "onvif" and its host is not empty.
std::optional<DeepMatchAddress> ParseDeepMatchAddress(const std::string& xaddrs);
// The decoded "onvif://www.onvif.org/name/" scope, empty when there is none.
std::string DeepScopeName(const std::string& scopes);

struct DeepRecordContext {
    ArpResolver& arp;
    const MacRangeTables& macRanges;
    ScanSettings settings;
    const DiscoveryLog& log;
};

// The record of an accepted match; logs the "on1" line for every match with an ONVIF address.
std::optional<DeviceRecord> RecordFromDeepMatch(const ProbeMatchEntry& entry, const DeepRecordContext& context);
