#pragma once
// One UDP discovery scan: a sender thread walks the computer's IPv4 interfaces and runs the
// listening passes, decoding replies into a queue; a deliverer thread hands the records,
// newest first, to the owner's callback.
//
// Threads are never killed. They share the engine's state through a shared pointer; an
// engine destroyed while a thread is still busy leaves that thread to finish on its own,
// after which it touches neither the owner nor its callback.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "discovery/engine_worker.h"
#include "discovery/scan_settings.h"
#include "platform/clock.h"
#include "platform/datagram_network.h"

class UdpDiscoveryEngine {
public:
    // logPath: the "tavrin_u.txt" of the data folder. network and clock outlive the engine.
    UdpDiscoveryEngine(DatagramNetwork& network, Clock& clock, std::string logPath);
    ~UdpDiscoveryEngine();
    UdpDiscoveryEngine(const UdpDiscoveryEngine&) = delete;
    UdpDiscoveryEngine& operator=(const UdpDiscoveryEngine&) = delete;

    // Written by the owner before each Start.
    ScanSettings settings;

    // Only interfaces whose name is in this list are used, when it is not empty.
    void LimitToInterfaces(std::vector<std::string> names);

    // activeFlag: the owner keeps it at 1 while the scan shall go on.
    void Start(DiscoveryCallback callback, void* context, const std::atomic<int>* activeFlag);
    bool IsRunning() const;
    void RequestStop();

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_sender;
    std::thread m_deliverer;
};

// Interface names holding one of these words (in any case) are never used: virtual
// machines' and VPNs' adapters do not reach the site's devices.
bool IsExcludedInterfaceName(const std::string& name);
