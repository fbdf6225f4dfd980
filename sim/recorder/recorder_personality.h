#pragma once
// The recorder family's side of the control protocol (docs/harlan-control-protocol.md): every
// device with a "recorder" block takes control connections on its own address and control
// port, and answers the device search on UDP 7109 from its own address. Connections are
// watched through one epoll descriptor, which the event loop polls like any other.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "harlan/search_protocol.h"
#include "sim/core/device_source_sender.h"
#include "sim/core/personality.h"
#include "sim/core/receive_log.h"
#include "sim/core/udp_socket.h"
#include "sim/recorder/recorder_connection.h"

constexpr size_t kMaxRecorderConnections = 256;
// Bytes waiting for a client that does not read; more and the connection is dropped.
constexpr size_t kMaxRecorderPendingBytes = 1 << 20;
// A connection that a silent scenario left open is closed after this long.
constexpr auto kStoppedConnectionLife = std::chrono::minutes(10);

struct RecorderCounters {
    uint64_t connections = 0;
    uint64_t searches = 0;
    uint64_t answersSent = 0;
    uint64_t sendErrors = 0;
    uint64_t refused = 0;  // connections to an address and port no recorder plays
};

class RecorderPersonality : public Personality {
public:
    RecorderPersonality(std::vector<DeviceProfile>& devices, const Ipv4Bytes& bindAddress, ReceiveLog& log,
                        uint16_t searchPort = harlan::kSearchPort);
    ~RecorderPersonality() override;

    bool Open(std::string& error);

    const char* Name() const override { return "recorder"; }
    std::vector<int> Descriptors() const override { return {m_epoll}; }
    void OnReadable(int descriptor, SimClock::time_point now) override;
    std::optional<SimClock::time_point> NextDue() const override;
    void OnDue(SimClock::time_point now) override;

    const RecorderCounters& Counters() const { return m_counters; }

private:
    struct Connection {
        int fd = -1;
        std::unique_ptr<RecorderConnection> session;
        std::vector<uint8_t> pending;
        bool closing = false;  // close once pending is sent
        SimClock::time_point stoppedAt{};
    };

    bool Listen(uint16_t port, std::string& error);
    void Accept(int listenFd, SimClock::time_point now);
    void Read(Connection& connection, uint32_t events, SimClock::time_point now);
    void Apply(Connection& connection, RecorderConnection::Output output, SimClock::time_point now);
    void Flush(Connection& connection);
    void Watch(Connection& connection);
    void Close(int fd);
    void AnswerSearches();
    // The device playing this address and port; nothing when none does.
    std::optional<size_t> DeviceAt(const Ipv4Bytes& address, uint16_t port) const;

    std::vector<DeviceProfile>& m_devices;
    std::map<size_t, RecorderDeviceState> m_states;  // by device index
    Ipv4Bytes m_bindAddress;
    uint16_t m_searchPort;
    ReceiveLog& m_log;
    int m_epoll = -1;
    std::vector<int> m_listeners;
    UdpSocket m_search;
    DeviceSourceSender m_sender{m_search};
    std::map<int, Connection> m_connections;
    std::mt19937_64 m_random{std::random_device{}()};
    RecorderCounters m_counters;
};

// True when some device plays the recorder family.
bool AnyRecorderDevice(const std::vector<DeviceProfile>& devices);
