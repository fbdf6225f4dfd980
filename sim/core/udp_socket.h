#pragma once
// A UDP socket that tells, for each datagram, where it was sent to and on which interface,
// and sends with a chosen source address and interface.

#include <netinet/in.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/core/outgoing_datagram.h"

struct ReceivedDatagram {
    Endpoint source;
    Ipv4Bytes destination{};  // the address it was sent to: unicast, broadcast or group
    int interfaceIndex = 0;
    size_t size = 0;
};

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Broadcast allowed, destination reporting on, large buffers; bound to address:port.
    bool Open(const Ipv4Bytes& address, uint16_t port, std::string& error);
    bool JoinGroup(const Ipv4Bytes& group, std::string& error);
    bool SetMulticastInterface(const Ipv4Bytes& address, std::string& error);

    int Descriptor() const { return m_fd; }

    // One datagram without waiting; nothing when none is queued.
    std::optional<ReceivedDatagram> Receive(uint8_t* buffer, size_t capacity);

    // source and interfaceIndex are used when given (non-empty, non-zero). Returns errno, 0 on success.
    int Send(const uint8_t* bytes, size_t size, const Endpoint& destination, const std::optional<Ipv4Bytes>& source,
             int interfaceIndex);

private:
    int m_fd = -1;
};

std::string EndpointText(const Endpoint& endpoint);
