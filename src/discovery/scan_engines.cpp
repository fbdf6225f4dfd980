/*
 * Builds the factory that creates each scan's engines on the computer's own network. The returned
 * function reads the computer's addresses afresh for every scan and adds a UDP engine when the
 * settings ask for one. For ONVIF it adds an ONVIF engine plus a WS-Discovery search that probes
 * from that engine's local addresses. The clock is held by reference, so it must outlive the
 * factory and every engine it makes.
 */
#include "discovery/scan_engines.h"

#include "discovery/discovery_log.h"
#include "discovery/lan_address.h"
#include "discovery/onvif/deep_probe_client.h"
#include "discovery/onvif/mac_ranges.h"
#include "discovery/onvif/onvif_device_map.h"
#include "discovery/onvif/onvif_discovery_engine.h"
#include "discovery/onvif/onvif_log_lines.h"
#include "discovery/onvif/onvif_multicast_probe.h"
#include "discovery/sq610/udp_discovery_engine.h"
#include "discovery/wsd/wsd_discovery_engine.h"
#include "discovery/wsd/wsd_probe_provider.h"
#include "platform/arp.h"
#include "platform/datagram_network.h"
#include "platform/folders.h"

namespace {

MacRangeTables ProgramMacRanges(const std::function<void()>& onMissing)
{
    // With no table loaded the scan still runs on empty ranges, after the callback if one was
    // given.
    if (auto tables = LoadMacRanges(ProgramMacRangesPath()))
        return std::move(*tables);
    if (onMissing)
        onMissing();
    return {};
}

std::vector<Ipv4> ProbingAddresses(const OnvifDiscoveryEngine& onvif)
{
    std::vector<Ipv4> probing;
    for (const LocalIpv4& local : onvif.LocalAddresses()) {
        // Keeps the first kMaxProbingAddresses addresses in the engine's order and skips the rest.
        if (probing.size() < kMaxProbingAddresses)
            probing.push_back(local.address);
    }
    return probing;
}

}  // namespace

MakeScanEngines SystemScanEngines(Clock& clock, std::function<void()> onMacRangesMissing)
{
    return [&clock, onMacRangesMissing](const ScanSettings& settings, const std::vector<std::string>& interfaces) {
        ScanEngines engines;
        engines.ownAddresses = OwnIpv4Addresses(SystemNetwork());
        if (settings.scanFlags & ScanFlag::kUdp) {
            auto udp = std::make_unique<UdpDiscoveryEngine>(SystemNetwork(), clock, DataFolder() + kUdpLogName);
            // The UDP engine is limited even to an empty list, while the ONVIF engine below is
            // limited only to a non-empty one.
            udp->LimitToInterfaces(interfaces);
            engines.udp = std::move(udp);
        }
        if (settings.scanFlags & ScanFlag::kOnvif) {
            auto onvif = std::make_unique<OnvifDiscoveryEngine>(OnvifEngineServices{
                SystemNetwork(), clock, SystemArp(), ProcessOnvifDeviceMap(), MakeGsoapDeepProbeClient(clock),
                ProgramMacRanges(onMacRangesMissing), DataFolder() + kOnvifLogName});
            if (!interfaces.empty())
                onvif->LimitToInterfaces(interfaces);
            // Read after LimitToInterfaces so the search probes only from the allowed interfaces;
            // the lambda holds its own copy of the list.
            auto makeProvider = [probing = ProbingAddresses(*onvif),
                                 &clock]() -> std::unique_ptr<WsdDiscoveryProvider> {
                return std::make_unique<ProbeWsdProvider>(SystemNetwork(), clock, probing);
            };
            engines.search = std::make_unique<WsdDiscoveryEngine>(WsdEngineServices{
                clock, SystemArp(), onvif->LocalAddresses(), makeProvider, DataFolder() + kWsdLogName});
            // Moved last because the lines above still read through onvif.
            engines.onvif = std::move(onvif);
        }
        return engines;
    };
}
