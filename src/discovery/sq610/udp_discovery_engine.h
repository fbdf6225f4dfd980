#pragma once
// One UDP discovery scan: a sender thread walks the computer's IPv4 interfaces and runs the
// listening passes, decoding replies into a queue; a deliverer thread hands the records,
// newest first, to the owner's sink.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "discovery/discovery_engine.h"
#include "discovery/engine_worker.h"
#include "platform/clock.h"
#include "platform/datagram_network.h"

class UdpDiscoveryEngine final : public DiscoveryEngine {
public:
    // logPath: the "tavrin_u.txt" of the data folder. network and clock outlive the engine.
    UdpDiscoveryEngine(DatagramNetwork& network, Clock& clock, std::string logPath);
    ~UdpDiscoveryEngine() override;
    UdpDiscoveryEngine(const UdpDiscoveryEngine&) = delete;
    UdpDiscoveryEngine& operator=(const UdpDiscoveryEngine&) = delete;

    // Only interfaces whose name is in this list are used, when it is not empty.
    void LimitToInterfaces(std::vector<std::string> names);

    void Start(const ScanSettings& settings, DiscoverySink sink, std::stop_token stop) override;
    bool IsRunning() const override;
    void RequestStop() override;

    struct State;

private:
    std::shared_ptr<State> m_state;
    EngineStop m_stop;
    std::jthread m_sender;
    std::jthread m_deliverer;
};

// Interface names holding one of these words (in any case) are never used: virtual
// machines' and VPNs' adapters do not reach the site's devices.
bool IsExcludedInterfaceName(const std::string& name);
