// The ONVIF match parsers over datagrams from the LAN: the multicast probe's ProbeMatch
// reader with the device map, the deep scan's address and scope-name readers, and the
// WS-Discovery search's service reader.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "discovery/onvif/deep_match_record.h"
#include "discovery/onvif/onvif_device_map.h"
#include "discovery/onvif/probe_match_parser.h"
#include "discovery/wsd/wsd_probe_provider.h"
#include "discovery/wsd/wsd_service_entry.h"

namespace {

// Inputs the parser rejects end the check; a match it accepts must carry at least one address and
// no more than kProbeMatchMaxAddresses.
void CheckProbeMatch(const uint8_t* data, size_t size)
{
    const auto match = ParseProbeMatch(data, size);
    if (!match)
        return;
    if (match->addresses.empty() || match->addresses.size() > kProbeMatchMaxAddresses)
        std::abort();
    // Adding the same match twice must leave the map with one device, so a repeated reply is not
    // counted as a second device.
    OnvifDeviceMap map;
    map.Add(*match);
    map.Add(*match);
    if (map.size() != 1)
        std::abort();
}

void CheckDeepMatch(const uint8_t* data, size_t size)
{
    // The input splits at its first newline into XAddrs text and scopes text: "a\nb" gives "a" and
    // "b", and with no newline substr(0, npos) takes the whole input while scopes stays empty.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find('\n');
    const std::string xaddrs = text.substr(0, split);
    const std::string scopes = split == std::string::npos ? std::string() : text.substr(split + 1);
    // Both parts go in through c_str(), so any bytes after an embedded zero are not seen.
    const ProbeMatchEntry entry = MakeProbeMatchEntry(xaddrs.c_str(), scopes.c_str(), nullptr);
    if (const auto address = ParseDeepMatchAddress(entry.xaddrs); address && address->host.empty())
        std::abort();
    if (DeepScopeName(entry.scopes).size() > kDeepScopeNameMax)
        std::abort();
}

void CheckWsdService(const uint8_t* data, size_t size)
{
    // A service the reader accepts must yield an entry whose name and host arrays still end in a
    // zero, however long its scopes and XAddrs texts are.
    const auto service = ServiceFromProbeMatch(data, size, u"Tag00001");
    if (!service)
        return;
    const WsdServiceEntry entry = EntryFromServiceTexts(*service->scopes, *service->xaddrs);
    if (entry.name[std::size(entry.name) - 1] != 0 || entry.host[std::size(entry.host) - 1] != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Each of the three checks gets the same bytes, and inputs over twice kProbeMatchMaxBytes are
    // skipped.
    if (size > 2 * kProbeMatchMaxBytes)
        return 0;
    CheckProbeMatch(data, size);
    CheckDeepMatch(data, size);
    CheckWsdService(data, size);
    return 0;
}
