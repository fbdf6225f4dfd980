#pragma once
// The SQ610 exchange: answers each request with a reply per device and applies set
// commands addressed to one of the devices.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sim/core/device_source_sender.h"
#include "sim/core/interface_table.h"
#include "sim/core/personality.h"
#include "sim/core/receive_log.h"
#include "sim/core/udp_socket.h"
#include "sim/udp/reply_planner.h"

constexpr uint16_t kDevicePort = 4000;
// Replies waiting for their time; more are dropped and counted.
constexpr size_t kMaxPendingDatagrams = 262144;
// Datagrams read per wake-up, so that timed replies are not starved by a flood.
constexpr int kMaxReadsPerWake = 256;

struct UdpSettings {
    Ipv4Bytes bindAddress{};
    uint16_t port = kDevicePort;
    std::optional<Ipv4Bytes> multicastInterface;
    PackingSettings packing;
    ReplyScenario scenario;
    uint32_t randomStart = 0;
};

struct UdpCounters {
    uint64_t received = 0;
    uint64_t requests = 0;
    uint64_t sets = 0;
    uint64_t datagramsSent = 0;
    uint64_t recordsSent = 0;
    uint64_t junkSent = 0;
    uint64_t sendErrors = 0;
    uint64_t queueOverflows = 0;
};

class UdpPersonality : public Personality {
public:
    UdpPersonality(std::vector<DeviceProfile>& devices, const UdpSettings& settings, ReceiveLog& log);

    bool Open(std::string& error);

    const char* Name() const override { return "udp"; }
    std::vector<int> Descriptors() const override { return {m_socket.Descriptor()}; }
    void OnReadable(int descriptor, SimClock::time_point now) override;
    std::optional<SimClock::time_point> NextDue() const override;
    void OnDue(SimClock::time_point now) override;

    const UdpCounters& Counters() const { return m_counters; }

private:
    void Handle(const ReceivedDatagram& datagram, SimClock::time_point now);
    void Answer(const ReceivedDatagram& datagram, SimClock::time_point now);
    void ApplySet(const ReceivedDatagram& datagram, nlohmann::ordered_json& entry);
    void Send(const OutgoingDatagram& datagram);

    std::vector<DeviceProfile>& m_devices;
    UdpSettings m_settings;
    ReceiveLog& m_log;
    UdpSocket m_socket;
    ReplyPlanner m_planner;
    InterfaceTable m_interfaces;
    std::multimap<SimClock::time_point, OutgoingDatagram> m_pending;
    DeviceSourceSender m_sender{m_socket};
    std::vector<uint8_t> m_buffer;
    UdpCounters m_counters;
};
