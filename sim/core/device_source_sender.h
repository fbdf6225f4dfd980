#pragma once
// Sends a device's datagram from the device's own address when the namespace has it
// (tools/lab's addrs verb), otherwise from whatever address the kernel picks, and remembers
// the addresses the namespace lacks so that they are not tried again.

#include <set>

#include "sim/core/outgoing_datagram.h"
#include "sim/core/udp_socket.h"

class DeviceSourceSender {
public:
    explicit DeviceSourceSender(UdpSocket& socket) : m_socket(socket) {}

    // 0, or the error of the last try.
    int Send(const OutgoingDatagram& datagram);

private:
    UdpSocket& m_socket;
    std::set<Ipv4Bytes> m_foreignSources;
};
