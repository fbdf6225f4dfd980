#include "sim/core/device_source_sender.h"

int DeviceSourceSender::Send(const OutgoingDatagram& datagram)
{
    std::optional<Ipv4Bytes> source = datagram.source;
    if (source && m_foreignSources.count(*source) != 0)
        source.reset();
    int error = m_socket.Send(datagram.bytes.data(), datagram.bytes.size(), datagram.destination, source,
                              datagram.interfaceIndex);
    if (source && error != 0) {
        // The kernel names a foreign source differently by route (EINVAL, ENETUNREACH...);
        // whatever it said, a send that works without the source proves the point.
        error = m_socket.Send(datagram.bytes.data(), datagram.bytes.size(), datagram.destination, std::nullopt,
                              datagram.interfaceIndex);
        if (error == 0)
            m_foreignSources.insert(*source);
    }
    return error;
}
