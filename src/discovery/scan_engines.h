#pragma once
// The engines one scan runs, and where they come from: the computer's own network for the
// programs, fakes for tests of the scan run.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "discovery/discovery_engine.h"
#include "platform/clock.h"
#include "platform/datagram_network.h"

struct ScanEngines {
    std::unique_ptr<DiscoveryEngine> udp;    // with ScanFlag::kUdp
    std::unique_ptr<DiscoveryEngine> onvif;  // with ScanFlag::kOnvif
    // The WS-Discovery search, with ScanFlag::kOnvif; it has no end of its own.
    std::unique_ptr<DiscoveryEngine> search;
    // This computer's addresses when the scan started: no row may claim one of them.
    std::vector<Ipv4> ownAddresses;
};

// The engines the settings ask for, limited to the named interfaces (none: every one).
using MakeScanEngines =
    std::function<ScanEngines(const ScanSettings& settings, const std::vector<std::string>& interfaces)>;

// The computer's engines: the system network and neighbour table, the process-wide ONVIF
// device map, the gSOAP deep-scan client, the MAC ranges beside the program and the log
// files of the data folder. The search probes from the ONVIF engine's first addresses.
// onMacRangesMissing (may be empty) is called when an ONVIF scan finds no MAC range table.
MakeScanEngines SystemScanEngines(Clock& clock, std::function<void()> onMacRangesMissing = {});
