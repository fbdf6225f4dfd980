#pragma once
// ONVIF discovery: a probe driver multicasts the hand-made probes from every local address,
// turns the process-wide device map into records and, for a deep scan, sends WS-Discovery 1.1
// probes whose matches a match worker turns into records.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "discovery/discovery_engine.h"
#include "discovery/engine_worker.h"
#include "discovery/onvif/deep_probe_client.h"
#include "discovery/onvif/mac_ranges.h"
#include "discovery/onvif/onvif_device_map.h"
#include "discovery/onvif/onvif_record_step.h"
#include "discovery/scan_settings.h"
#include "platform/arp.h"
#include "platform/clock.h"
#include "platform/datagram_network.h"

// What the engine works with. network, clock, arp and deviceMap outlive the engine.
struct OnvifEngineServices {
    DatagramNetwork& network;
    Clock& clock;
    ArpResolver& arp;
    OnvifDeviceMap& deviceMap;
    std::shared_ptr<DeepProbeClient> deepProbe;
    MacRangeTables macRanges;
    std::string logPath;  // the "tavrin_o.txt" of the data folder
};

// Matches waiting for the match worker; later ones are dropped.
constexpr size_t kMaxQueuedMatches = 1024;
constexpr int kDeepScanRounds = 3;
constexpr int kDeepWaitMs = 8500;
constexpr int kMatchIdleAfterMs = 4000;

class OnvifDiscoveryEngine final : public DiscoveryEngine {
public:
    // Takes the local address list once, from every interface.
    explicit OnvifDiscoveryEngine(OnvifEngineServices services);
    ~OnvifDiscoveryEngine() override;
    OnvifDiscoveryEngine(const OnvifDiscoveryEngine&) = delete;
    OnvifDiscoveryEngine& operator=(const OnvifDiscoveryEngine&) = delete;

    // Takes the local address list again from the named interfaces only (none: all).
    void LimitToInterfaces(const std::vector<std::string>& names);
    const std::vector<LocalIpv4>& LocalAddresses() const;

    void Start(const ScanSettings& settings, DiscoverySink sink, std::stop_token stop) override;
    bool IsRunning() const override;
    void RequestStop() override;

    struct State;

private:
    std::shared_ptr<State> m_state;
    EngineStop m_stop;
    std::jthread m_probeDriver;
    std::jthread m_matchWorker;
};

// Every IPv4 address but 0.0.0.0 and loopback, with its mask; only the named interfaces when
// names is not empty.
std::vector<LocalIpv4> LocalAddressList(const std::vector<Ipv4InterfaceAddress>& interfaces,
                                        const std::vector<std::string>& names);
// Where the deep scan's second probe goes from a probing address: the directed broadcast of
// its own subnet, from the interface's prefix. (Taken from the address's class alone, 10.x
// gave 10.255.255.255, which on the common 10.x.y.0/24 networks is no broadcast at all.)
Ipv4 DeepBroadcastAddress(const LocalIpv4& probing);
