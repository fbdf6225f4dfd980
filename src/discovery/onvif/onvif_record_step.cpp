/*
 * Turns ONVIF device-map entries into device records and hands them to the engine's deliver
 * callback. RecordsFromDeviceMap walks the entries while stillRunning holds. For each entry,
 * RecordForEntry picks the first IPv4 host on a local subnet, asks ARP for its MAC and applies
 * PassesVendorCheck. It then builds the record with OnvifRecord, which fills the fixed-size fields
 * and chooses how the name is converted by the MAC's range family.
 */
#include "discovery/onvif/onvif_record_step.h"

#include <cstring>

#include "comm/code_pages.h"
#include "comm/ip_addr.h"
#include "comm/text_copy.h"
#include "comm/url_text.h"
#include "discovery/onvif/onvif_log_lines.h"

namespace {

constexpr int kRecordNameOutSize = 39;
constexpr int kRecordNameChars = 39;

void CopyBytes(uint8_t* out, const uint8_t* in, size_t size)
{
    std::memcpy(out, in, size);
}

std::optional<DeviceRecord> RecordForEntry(const OnvifDeviceEntry& entry, const OnvifRecordContext& context)
{
    // Hosts are tried in order only until one is a local IPv4; from there a missing MAC, a stop or
    // a failed vendor check ends the whole entry with no record, and later hosts are not tried.
    for (const auto& [host, port] : entry.hosts) {
        if (context.settings.scanFlags & ScanFlag::kSaveLog)
            context.log.AppendLine(OnvifMapLogLine(host, port, entry.name));
        // A bracketed host is IPv6 and can never become a record here, though it has already been
        // logged above.
        if (host.find('[') != std::string::npos)
            continue;
        const auto address = ParseIpv4(host);
        if (!address || !IsLocalDeviceIpv4(*address, context.locals))
            continue;
        const auto mac = context.arp.LookupMac(*address);
        if (!mac || !context.stillRunning())
            return std::nullopt;
        if (!PassesVendorCheck(*mac, context.settings, context.macRanges))
            return std::nullopt;
        return OnvifRecord(*address, port, *mac, entry.name, context.macRanges, OnvifNameForm::PercentEscaped);
    }
    return std::nullopt;
}

}  // namespace

bool PassesVendorCheck(const MacAddress& mac, const ScanSettings& settings, const MacRangeTables& ranges)
{
    // Skipping the maker's ranges needs both the kAlwaysSet flag and non-zero advanced options;
    // either one alone still applies the range check.
    if ((settings.scanFlags & ScanFlag::kAlwaysSet) && settings.advancedOptions != 0)
        return true;
    return MacInRanges(mac.data(), ranges.makerMacRanges);
}

DeviceRecord OnvifRecord(const Ipv4& host, uint16_t port, const MacAddress& mac, const std::string& name,
                         const MacRangeTables& ranges, OnvifNameForm form)
{
    DeviceRecord record;
    // Zeroing first leaves every field not set below, and the unused tail of the name buffer, at
    // zero.
    std::memset(&record, 0, sizeof record);
    record.ipVersion = kIpVersion4;
    CopyBytes(record.ipv4Address, host.data(), host.size());
    CopyBytes(record.mac, mac.data(), mac.size());
    record.httpPort = port;
    record.httpPortAlt = port;
    record.sourceKind = SourceKind::kOnvif;
    if (MacInRanges(mac.data(), ranges.recorderFamilyMacRanges)) {
        record.modelCode = kModelCodeRecorderFamily;
        GbkToUtf8(record.name, name.c_str(), kRecordNameOutSize);
    } else if (form == OnvifNameForm::PercentEscaped) {
        record.modelCode = kModelCodeOtherOnvif;
        int count = kRecordNameChars;
        PercentDecode(name.c_str(), record.name, &count);
    } else {
        record.modelCode = kModelCodeOtherOnvif;
        CopyTextCut(record.name, kRecordNameChars + 1, name.c_str());
    }
    return record;
}

void RecordsFromDeviceMap(const std::vector<std::pair<std::string, OnvifDeviceEntry>>& entries,
                          const OnvifRecordContext& context)
{
    for (const auto& entry : entries) {
        // Checked before each entry, and again after each ARP lookup inside RecordForEntry, so a
        // stop ends delivery between records.
        if (!context.stillRunning())
            return;
        if (const auto record = RecordForEntry(entry.second, context)) {
            RecordOrigin origin;
            origin.idConflict = entry.second.idShared;
            context.deliver(*record, origin);
        }
    }
}
