#pragma once
// Turns what the ONVIF probes heard into device records: the local-subnet test, the MAC by
// ARP, the vendor check and the names by MAC family.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "discovery/discovery_log.h"
#include "discovery/lan_address.h"
#include "discovery/onvif/mac_ranges.h"
#include "discovery/onvif/onvif_device_map.h"
#include "discovery/scan_settings.h"
#include "discovery/store/device_record.h"
#include "discovery/store/record_origin.h"
#include "platform/arp.h"
#include "platform/datagram_network.h"

// What the record step needs of its engine.
struct OnvifRecordContext {
    const std::vector<LocalIpv4>& locals;
    ArpResolver& arp;
    const MacRangeTables& macRanges;
    ScanSettings settings;
    const DiscoveryLog& log;
    // False once the engine has been stopped.
    std::function<bool()> stillRunning;
    std::function<void(const DeviceRecord&, const RecordOrigin&)> deliver;
};

// The vendor check: every device with the advanced options, else the maker's MACs only.
bool PassesVendorCheck(const MacAddress& mac, const ScanSettings& settings, const MacRangeTables& ranges);

enum class OnvifNameForm {
    PercentEscaped,  // escapes are decoded once more
    AsIs,
};

// The record of an ONVIF device at host:port with the MAC given. The recorder family sends
// its names in GBK; everyone else's name is taken in the form given.
DeviceRecord OnvifRecord(const Ipv4& host, uint16_t port, const MacAddress& mac, const std::string& name,
                         const MacRangeTables& ranges, OnvifNameForm form);

// One record at most per entry, in key order; an entry whose identifier another device shares
// is delivered with the origin's idConflict.
void RecordsFromDeviceMap(const std::vector<std::pair<std::string, OnvifDeviceEntry>>& entries,
                          const OnvifRecordContext& context);
