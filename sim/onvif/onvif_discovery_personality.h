#pragma once
// WS-Discovery as ONVIF devices speak it: Probes of either dialect that reach port 3702 by
// the group 239.255.255.250 or by broadcast are answered by every device whose profile
// answers them, each after a random delay, unicast to the prober from the device's address.

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "sim/core/device_source_sender.h"
#include "sim/core/interface_table.h"
#include "sim/core/personality.h"
#include "sim/core/receive_log.h"
#include "sim/core/udp_socket.h"
#include "sim/onvif/onvif_probe_reader.h"

constexpr uint16_t kWsdPort = 3702;
constexpr Ipv4Bytes kWsdGroup{239, 255, 255, 250};
// Answers waiting for their time; more are dropped and counted.
constexpr size_t kMaxPendingAnswers = 65536;
constexpr int kMaxProbesPerWake = 64;

struct OnvifSettings {
    Ipv4Bytes bindAddress{};
    uint32_t delayMaxMs = kDefaultOnvifDelayMaxMs;  // for devices that give no bound of their own
    double lossProbability = 0.0;                   // for devices that give none of their own
    uint32_t randomStart = 0;
};

struct OnvifCounters {
    uint64_t received = 0;
    uint64_t probes = 0;
    uint64_t answersSent = 0;
    uint64_t answersLost = 0;
    uint64_t sendErrors = 0;
    uint64_t queueOverflows = 0;
};

// True when the device answers this probe at all.
bool DeviceAnswersProbe(const DeviceProfile& device, const ProbeRequest& probe);

class OnvifDiscoveryPersonality : public Personality {
public:
    OnvifDiscoveryPersonality(std::vector<DeviceProfile>& devices, const OnvifSettings& settings, ReceiveLog& log);

    bool Open(std::string& error);

    const char* Name() const override { return "onvif"; }
    std::vector<int> Descriptors() const override { return {m_socket.Descriptor()}; }
    void OnReadable(int descriptor, SimClock::time_point now) override;
    std::optional<SimClock::time_point> NextDue() const override;
    void OnDue(SimClock::time_point now) override;

    const OnvifCounters& Counters() const { return m_counters; }

private:
    void Handle(const ReceivedDatagram& datagram, SimClock::time_point now);
    struct AnswerCount {
        size_t answers = 0;  // devices whose answer goes out
        size_t lost = 0;     // devices whose answer the LAN loses
    };
    AnswerCount Answer(const ProbeRequest& probe, const ReceivedDatagram& datagram, SimClock::time_point now);
    bool Loses(const DeviceProfile& device);
    OutgoingDatagram AnswerOf(const DeviceProfile& device, const ProbeRequest& probe, const ReceivedDatagram& datagram,
                              SimClock::time_point now);
    void Send(const OutgoingDatagram& datagram);

    std::vector<DeviceProfile>& m_devices;
    OnvifSettings m_settings;
    ReceiveLog& m_log;
    UdpSocket m_socket;
    InterfaceTable m_interfaces;
    std::mt19937_64 m_random;
    uint32_t m_messageNumber = 0;
    std::multimap<SimClock::time_point, OutgoingDatagram> m_pending;
    DeviceSourceSender m_sender{m_socket};
    std::vector<uint8_t> m_buffer;
    OnvifCounters m_counters;
};

// True when some device plays ONVIF, so that the port is worth opening.
bool AnyOnvifDevice(const std::vector<DeviceProfile>& devices);
