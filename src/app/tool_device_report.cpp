/*
 * Turns a device reported by the maintenance tool into a device record and decides whether the
 * main window takes it. The address check runs before the advanced-option override, so no setting
 * admits an address outside the rows.
 */
#include "app/tool_device_report.h"

#include <cstring>

#include "comm/code_pages.h"
#include "comm/ip_addr.h"
#include "comm/text_copy.h"
#include "discovery/lan_address.h"
#include "discovery/scan_settings.h"

namespace {

void DottedInto(uint8_t* out4, const std::string& text)
{
    const auto octets = ParseIpv4(text);
    if (octets)
        std::memcpy(out4, octets->data(), octets->size());
}

}  // namespace

DeviceRecord RecordFromToolReport(const ToolDeviceInfo& report)
{
    DeviceRecord record;
    // Zero fill first: every field not set below, and each address that fails to parse, relies on
    // it.
    std::memset(&record, 0, sizeof record);
    record.ipVersion = kIpVersion4;
    DottedInto(record.ipv4Address, report.address);
    std::memcpy(record.mac, report.mac.data(), report.mac.size());
    record.sourceKind = SourceKind::kTool;
    record.modelCode = kModelCodeRecorderFamily;
    record.httpPort = report.httpPort;
    DottedInto(record.gateway, report.gateway);
    DottedInto(record.subnetMask, report.subnetMask);
    std::memset(record.networkMode, 0xFF, sizeof record.networkMode);
    GbkToUtf8(record.name, report.name.c_str(), sizeof record.name);
    record.controlPort = report.controlPort;
    CopyTextCut(record.firmwareVersion, FirmwareTextFromVersion(report.firmwareVersion).c_str());
    return record;
}

bool AcceptToolReport(const DeviceRecord& record, const std::vector<MacRange>& recorderFamilyMacRanges,
                      uint32_t advancedOptions, uint32_t scanFlags, const std::vector<Ipv4>& ownAddresses)
{
    if (!IsRowAddress(record, ownAddresses))
        return false;
    if (advancedOptions != 0 && (scanFlags & ScanFlag::kAlwaysSet) != 0)
        return true;
    return MacInRanges(record.mac, recorderFamilyMacRanges);
}
