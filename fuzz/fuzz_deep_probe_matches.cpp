// The deep scan's WS-Discovery 1.1 receive path: a datagram served by the gSOAP plug-in as the
// probe's listening serves it, and each match it reports made into a record as the engine makes
// it, with an ARP look-up that always answers.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "discovery/onvif/deep_match_record.h"
#include "discovery/onvif/wsdd_gsoap_client.h"

namespace {

// A WS-Discovery datagram is limited by UDP; gSOAP reads no more than one either.
constexpr size_t kMaxDatagramBytes = 65507;

class AnsweringArp final : public ArpResolver {
public:
    std::optional<MacAddress> LookupMac(const Ipv4&) override { return MacAddress{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}; }
};

void OnMatch(void*, const char* xaddrs, const char* scopes, const char* messageId)
{
    const ProbeMatchEntry entry = MakeProbeMatchEntry(xaddrs, scopes, messageId);
    if (entry.xaddrs.size() > kProbeMatchEntryTextMax || entry.scopes.size() > kProbeMatchEntryTextMax ||
        entry.messageId.size() > kProbeMatchEntryIdMax)
        std::abort();
    AnsweringArp arp;
    const MacRangeTables ranges;
    const DiscoveryLog log("");
    const auto record = RecordFromDeepMatch(entry, {arp, ranges, ScanSettings{}, log});
    if (record && record->name[sizeof record->name - 1] != 0)
        std::abort();
}

void Heard(void*)
{
}

int KeepListening(void*)
{
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxDatagramBytes)
        return 0;
    const tavrin_wsdd_hooks hooks{nullptr, &OnMatch, &Heard, &KeepListening};
    tavrin_wsdd_serve_datagram(reinterpret_cast<const char*>(data), size, &hooks);
    return 0;
}
