#pragma once
// What the main window does with a device the maintenance tool reports in answer to a search
// (TOOL_SEARCH): the record it makes of the report, and whether it takes that record.

#include <cstdint>
#include <vector>

#include "app/tool_records.h"
#include "discovery/onvif/mac_ranges.h"
#include "discovery/store/device_record.h"
#include "platform/datagram_network.h"

// A zeroed record with sourceKind 4 and modelCode 9986: the report's address, MAC, ports, mask,
// gateway, name (GBK to UTF-8) and the firmware text of its version number; the mode
// FF FF FF FF. An address, mask or gateway text that is not dotted IPv4 reads as 0.0.0.0.
DeviceRecord RecordFromToolReport(const ToolDeviceInfo& report);

// Never taken when its address is not a row's (IsRowAddress: no device has it, or it is one of
// ownAddresses, this computer's). Else taken when the MAC lies in the recorder family's
// ranges, or when the advanced options are set and the scan flags carry their always-set bit
// (so a scan has started since the window opened).
bool AcceptToolReport(const DeviceRecord& record, const std::vector<MacRange>& recorderFamilyMacRanges,
                      uint32_t advancedOptions, uint32_t scanFlags, const std::vector<Ipv4>& ownAddresses);
