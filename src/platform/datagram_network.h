#pragma once
// UDP sockets and the computer's IPv4 interfaces, behind an interface so that the
// discovery engines can be driven by a scripted network in tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using Ipv4 = std::array<uint8_t, 4>;  // first octet first

constexpr Ipv4 kIpv4Any = {0, 0, 0, 0};
constexpr Ipv4 kIpv4LimitedBroadcast = {255, 255, 255, 255};

struct Ipv4InterfaceAddress {
    std::string interfaceName;  // stands for the adapter description in name tests
    bool up = false;            // administratively up and running
    bool loopback = false;
    Ipv4 address{};
    int prefixLength = 0;
};

enum class WaitResult { Readable, TimedOut, WouldBlock, Failed };

class DatagramSocket {
public:
    virtual ~DatagramSocket() = default;
    virtual bool Bind(const Ipv4& address, uint16_t port) = 0;
    virtual bool SetReceiveBuffer(int bytes) = 0;
    // Lets several sockets share one port, as WS-Discovery listeners on port 3702 must.
    virtual bool SetReuseAddress(bool on) = 0;
    virtual bool SetBroadcast(bool on) = 0;
    virtual bool SetMulticastTtl(int ttl) = 0;
    virtual bool SetMulticastLoop(bool on) = 0;
    virtual bool SetMulticastInterface(const Ipv4& local) = 0;
    virtual bool JoinGroup(const Ipv4& group, const Ipv4& local) = 0;
    virtual bool LeaveGroup(const Ipv4& group, const Ipv4& local) = 0;
    virtual bool SendTo(const uint8_t* data, size_t size, const Ipv4& address, uint16_t port) = 0;
    virtual WaitResult WaitReadable(int timeoutMs) = 0;
    // Bytes received into buffer, or -1 on error.
    virtual long Receive(uint8_t* buffer, size_t size) = 0;
};

class DatagramNetwork {
public:
    virtual ~DatagramNetwork() = default;
    // Every IPv4 address of every interface; nothing when the system cannot tell.
    virtual std::optional<std::vector<Ipv4InterfaceAddress>> Ipv4Interfaces() = 0;
    // A new UDP socket, or nullptr.
    virtual std::unique_ptr<DatagramSocket> OpenUdpSocket() = 0;
    // Waits until one of the sockets (all opened by this network) is readable; readable
    // receives the indexes of those that are. Readable, TimedOut or Failed.
    virtual WaitResult WaitAnyReadable(const std::vector<DatagramSocket*>& sockets, int timeoutMs,
                                       std::vector<size_t>& readable) = 0;
};

// The computer's own network.
DatagramNetwork& SystemNetwork();
