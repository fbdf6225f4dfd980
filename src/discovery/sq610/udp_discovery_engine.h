#pragma once
// One UDP discovery scan: a sender thread walks the computer's IPv4 interfaces and runs the
// listening passes, which only receive and queue each datagram with where it was heard; a
// deliverer thread decodes the queued datagrams in the order they came and hands every
// record to the owner's sink. What was queued before the scan ends is delivered before the
// done call.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "discovery/discovery_engine.h"
#include "discovery/engine_worker.h"
#include "platform/clock.h"
#include "platform/datagram_network.h"
#include "platform/scan_interfaces.h"

// Datagrams waiting for the deliverer: at most this many, holding at most this many bytes.
// Ten thousand devices answering twice fit many times over; a flood beyond them is dropped
// and counted rather than held.
constexpr size_t kMaxQueuedDatagrams = 65536;
constexpr size_t kMaxQueuedDatagramBytes = 64 * 1024 * 1024;
// After the last pass, the deliverer hands on what is queued for at most this long.
constexpr int kDeliverQueuedBoundMs = 5000;

class UdpDiscoveryEngine final : public DiscoveryEngine {
public:
    // logPath: the "tavrin_u.txt" of the data folder. network and clock outlive the engine.
    UdpDiscoveryEngine(DatagramNetwork& network, Clock& clock, std::string logPath);
    ~UdpDiscoveryEngine() override;
    UdpDiscoveryEngine(const UdpDiscoveryEngine&) = delete;
    UdpDiscoveryEngine& operator=(const UdpDiscoveryEngine&) = delete;

    // Only interfaces whose name is in this list are used, when it is not empty, whatever
    // they are (up and not loopback still).
    void LimitToInterfaces(std::vector<std::string> names);

    void Start(const ScanSettings& settings, DiscoverySink sink, std::stop_token stop) override;
    bool IsRunning() const override;
    void RequestStop() override;
    uint64_t KernelDrops() const override;
    uint64_t QueueDrops() const override;

    struct State;

private:
    std::shared_ptr<State> m_state;
    EngineStop m_stop;
    std::jthread m_sender;
    std::jthread m_deliverer;
};
