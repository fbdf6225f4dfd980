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

// What the kernel says of an interface beyond its flags (platform/link_facts.h reads it).
struct LinkFacts {
    bool pointToPoint = false;  // a tunnel or dial-up link: no LAN behind it
    bool noArp = false;         // no neighbours are resolved on it
    bool tunTap = false;        // a tun or tap device of a VPN or a virtual machine
    std::string kind;           // the kernel's device type ("bridge", "wireguard", "vlan"...); empty for plain
    bool bridge = false;
    bool bridgeHasPhysicalPort = false;  // a bridge with a network card among its ports carries a LAN
};

struct Ipv4InterfaceAddress {
    std::string interfaceName;  // stands for the adapter description in name tests
    bool up = false;            // administratively up and running
    bool loopback = false;
    Ipv4 address{};
    int prefixLength = 0;
    int interfaceIndex = 0;  // 0 when unknown
    LinkFacts link;
};

// Where a received datagram came from and where it arrived.
struct DatagramOrigin {
    Ipv4 sender{};
    uint16_t senderPort = 0;
    Ipv4 localAddress{};  // our address on the interface it arrived on; 0.0.0.0 when unknown
    int interfaceIndex = 0;
};

// Room for the datagrams one ReceiveBatch call takes from a socket, allocated once.
class DatagramBatch {
public:
    DatagramBatch(size_t count, size_t slotBytes)
        : m_slotBytes(slotBytes), m_bytes(count * slotBytes), m_sizes(count), m_origins(count)
    {
    }
    size_t capacity() const { return m_sizes.size(); }
    size_t slotBytes() const { return m_slotBytes; }
    uint8_t* slot(size_t i) { return m_bytes.data() + i * m_slotBytes; }
    const uint8_t* data(size_t i) const { return m_bytes.data() + i * m_slotBytes; }
    size_t size(size_t i) const { return m_sizes[i]; }
    const DatagramOrigin& origin(size_t i) const { return m_origins[i]; }
    void Set(size_t i, size_t size, const DatagramOrigin& origin)
    {
        m_sizes[i] = size;
        m_origins[i] = origin;
    }

private:
    size_t m_slotBytes;
    std::vector<uint8_t> m_bytes;
    std::vector<size_t> m_sizes;
    std::vector<DatagramOrigin> m_origins;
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

    // Asks the kernel to tell, with every datagram, the address and interface it arrived on
    // and how many datagrams this socket has lost for want of receive buffer.
    virtual bool EnableArrivalInfo() { return false; }
    // As many waiting datagrams as the batch holds, without waiting: how many were taken, or
    // -1 on error. One at a time where the socket cannot take more.
    virtual long ReceiveBatch(DatagramBatch& batch)
    {
        if (batch.capacity() == 0)
            return 0;
        const long n = Receive(batch.slot(0), batch.slotBytes());
        if (n < 0)
            return -1;
        batch.Set(0, static_cast<size_t>(n), DatagramOrigin{});
        return 1;
    }
    // Datagrams the kernel dropped on this socket's full receive buffer so far (as far as the
    // socket can tell).
    virtual uint64_t KernelDrops() { return 0; }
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
