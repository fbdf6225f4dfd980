/*
 * Wraps one IPv4 datagram socket: Open creates and binds it with broadcast, large buffers and
 * IP_PKTINFO switched on, JoinGroup and SetMulticastInterface add multicast settings, and Receive
 * and Send move one datagram each. IP_PKTINFO lets Receive report the address a datagram was sent
 * to and the interface it came in on, and lets Send choose the source address and interface for
 * each datagram. Open must come first, since every other call uses the descriptor it stores.
 * Failures come back as text built from errno, except from Send, which returns errno itself.
 */
#include "sim/core/udp_socket.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/core/sim_text.h"

namespace {

// Asked for both the receive and the send buffer; the kernel may grant less.
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;
// A TTL of 1 keeps multicast datagrams on the local link, since routers do not forward them.
constexpr int kMulticastTtl = 1;

in_addr ToInAddr(const Ipv4Bytes& a)
{
    in_addr addr{};
    // Both sides hold the address in network byte order, so a plain four-byte copy is the whole
    // conversion.
    std::memcpy(&addr, a.data(), 4);
    return addr;
}

Ipv4Bytes FromInAddr(const in_addr& addr)
{
    Ipv4Bytes a{};
    std::memcpy(a.data(), &addr, 4);
    return a;
}

sockaddr_in ToSockaddr(const Endpoint& e)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Endpoint ports are in host order; htons here and ntohs in Receive are the only conversions.
    sa.sin_port = htons(e.port);
    sa.sin_addr = ToInAddr(e.address);
    return sa;
}

bool SetInt(int fd, int level, int name, int value)
{
    return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

std::string Failure(const char* what)
{
    // Must run right after the failing call, before anything else can change errno.
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

UdpSocket::~UdpSocket()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool UdpSocket::Open(const Ipv4Bytes& address, uint16_t port, std::string& error)
{
    // If socket fails, m_fd stays negative and the destructor closes nothing; if a later step
    // fails, the descriptor stays in m_fd and the destructor closes it.
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        error = Failure("socket");
        return false;
    }
    // Buffer sizes are a wish: the kernel caps them, and a smaller one only loses datagrams.
    SetInt(m_fd, SOL_SOCKET, SO_RCVBUF, kSocketBufferBytes);
    SetInt(m_fd, SOL_SOCKET, SO_SNDBUF, kSocketBufferBytes);
    // Unlike the buffer sizes, these four options are required, and any failure ends Open.
    if (!SetInt(m_fd, SOL_SOCKET, SO_REUSEADDR, 1) || !SetInt(m_fd, SOL_SOCKET, SO_BROADCAST, 1) ||
        !SetInt(m_fd, IPPROTO_IP, IP_PKTINFO, 1) || !SetInt(m_fd, IPPROTO_IP, IP_MULTICAST_TTL, kMulticastTtl)) {
        error = Failure("setsockopt");
        return false;
    }
    const sockaddr_in sa = ToSockaddr({address, port});
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        error = Failure(("bind " + EndpointText({address, port})).c_str());
        return false;
    }
    return true;
}

bool UdpSocket::JoinGroup(const Ipv4Bytes& group, std::string& error)
{
    // imr_address and imr_ifindex stay zero, so the kernel chooses the interface that joins the
    // group.
    ip_mreqn request{};
    request.imr_multiaddr = ToInAddr(group);
    if (setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
        error = Failure("join group");
        return false;
    }
    return true;
}

bool UdpSocket::SetMulticastInterface(const Ipv4Bytes& address, std::string& error)
{
    const in_addr addr = ToInAddr(address);
    if (setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &addr, sizeof addr) != 0) {
        error = Failure("multicast interface");
        return false;
    }
    return true;
}

std::optional<ReceivedDatagram> UdpSocket::Receive(uint8_t* buffer, size_t capacity)
{
    sockaddr_in from{};
    iovec iov{buffer, capacity};
    // Room for one IP_PKTINFO control message, the only one Open asks for.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_DONTWAIT makes the call return at once; an empty queue and any real error both end in
    // nullopt, so callers cannot tell them apart.
    const ssize_t n = recvmsg(m_fd, &msg, MSG_DONTWAIT);
    if (n < 0)
        return std::nullopt;
    ReceivedDatagram d;
    // recvmsg truncates a datagram longer than capacity, and size then counts only the bytes
    // copied.
    d.size = static_cast<size_t>(n);
    d.source = {FromInAddr(from.sin_addr), ntohs(from.sin_port)};
    // When no IP_PKTINFO message arrives, destination and interfaceIndex keep their default
    // values.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            // Copied instead of cast, since CMSG_DATA need not be aligned for in_pktinfo.
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            d.destination = FromInAddr(info.ipi_addr);
            d.interfaceIndex = info.ipi_ifindex;
        }
    }
    return d;
}

int UdpSocket::Send(const uint8_t* bytes, size_t size, const Endpoint& destination,
                    const std::optional<Ipv4Bytes>& source, int interfaceIndex)
{
    sockaddr_in to = ToSockaddr(destination);
    iovec iov{const_cast<uint8_t*>(bytes), size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    // With neither given, no control message is attached and the kernel picks the route and source
    // address as usual.
    if (source || interfaceIndex != 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        // An index of 0 leaves the interface to routing; ipi_spec_dst sets the source address of
        // the datagram.
        info.ipi_ifindex = interfaceIndex;
        if (source)
            info.ipi_spec_dst = ToInAddr(*source);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    // errno is read right after sendmsg, before anything can overwrite it.
    return sendmsg(m_fd, &msg, 0) < 0 ? errno : 0;
}

std::string EndpointText(const Endpoint& endpoint)
{
    return Ipv4ToDotted(endpoint.address.data()) + ":" + std::to_string(endpoint.port);
}
