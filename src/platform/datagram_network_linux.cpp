/*
 * Implements DatagramNetwork on Linux with getifaddrs, poll and UDP sockets. LinuxNetwork lists
 * the interfaces and opens LinuxUdpSocket objects, each owning one descriptor that WaitAnyReadable
 * polls through fd(). ReceiveBatch hands recvmmsg headers prepared by BatchScratch. OriginOf then
 * reads each datagram's sender and control messages; those messages appear only after
 * EnableArrivalInfo. OriginOf and KernelDrops share m_drops, and both only ever raise it, from the
 * per-datagram overflow counter and from the drops column of /proc/net/udp.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/datagram_network.h"
#include "platform/link_facts.h"

namespace {

// Ipv4 keeps its first octet first, which is already network byte order, so the four bytes are
// copied as they are and need no htonl.
in_addr ToInAddr(const Ipv4& a)
{
    in_addr addr{};
    std::memcpy(&addr.s_addr, a.data(), 4);
    return addr;
}

sockaddr_in ToSockaddr(const Ipv4& a, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr = ToInAddr(a);
    return sa;
}

int PrefixLength(const sockaddr* netmask)
{
    if (netmask == nullptr || netmask->sa_family != AF_INET)
        return 0;
    const uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(netmask)->sin_addr.s_addr);
    return __builtin_popcount(mask);
}

// Every socket of a scan asks for the same buffer, so the shortfall is said once per process.
void NoteSmallReceiveBuffer(int asked, int granted)
{
    // The exchange lets exactly one caller, on any thread, see false and print the note.
    static std::atomic<bool> noted{false};
    if (noted.exchange(true))
        return;
    std::fprintf(stderr,
                 "%s: the receive buffer is %d bytes, not the %d asked for (the system allows no more: raise "
                 "net.core.rmem_max or give the program CAP_NET_ADMIN); when many devices answer at once, some "
                 "replies may be lost\n",
                 program_invocation_short_name, granted, asked);
}

constexpr const char* kProcNetUdp = "/proc/net/udp";
// Bounds how much of the table is scanned, however many sockets the system has.
constexpr size_t kProcNetUdpMaxBytes = 4 * 1024 * 1024;

// The drops column of the socket with this inode in the text of /proc/net/udp.
uint64_t DropsOfSocket(std::istream& table, unsigned long inode)
{
    std::string line;
    // The heading's length counts toward the byte bound, like every line after it.
    std::getline(table, line);  // the heading
    size_t read = line.size();
    while (read < kProcNetUdpMaxBytes && std::getline(table, line)) {
        read += line.size() + 1;
        std::istringstream fields(line);
        std::string field[13];
        for (std::string& f : field)
            fields >> f;
        // The inode is the tenth whitespace-separated field and the drop count the thirteenth; a
        // short line leaves them empty, so it never matches. An unreadable table or an unlisted
        // socket gives 0.
        if (field[9] == std::to_string(inode))
            return std::strtoull(field[12].c_str(), nullptr, 10);
    }
    return 0;
}

// Room for the addresses and the arrival facts recvmmsg fills, one set per batch slot.
constexpr size_t kControlBytes = CMSG_SPACE(sizeof(in_pktinfo)) + CMSG_SPACE(sizeof(uint32_t));

// One header, buffer vector, sender address and control area per batch slot. The storage is reused
// across calls, and the pointers in the headers are valid only until the next Fit.
struct BatchScratch {
    std::vector<mmsghdr> messages;
    std::vector<iovec> vectors;
    std::vector<sockaddr_in> senders;
    std::vector<uint8_t> control;

    // Points every header at the batch's slots; the lengths the last call changed are reset.
    void Fit(DatagramBatch& batch)
    {
        const size_t n = batch.capacity();
        messages.resize(n);
        vectors.resize(n);
        senders.resize(n);
        control.resize(n * kControlBytes);
        for (size_t i = 0; i < n; ++i) {
            vectors[i] = {batch.slot(i), batch.slotBytes()};
            msghdr& header = messages[i].msg_hdr;
            // The kernel shrinks msg_namelen and msg_controllen to what it filled, so each header
            // is rebuilt from scratch; otherwise the next call would offer smaller areas.
            header = msghdr{};
            header.msg_name = &senders[i];
            header.msg_namelen = sizeof(sockaddr_in);
            header.msg_iov = &vectors[i];
            header.msg_iovlen = 1;
            header.msg_control = control.data() + i * kControlBytes;
            header.msg_controllen = kControlBytes;
        }
    }
};

// Owns its descriptor and closes it when destroyed; copying is deleted so that no descriptor is
// closed twice.
class LinuxUdpSocket final : public DatagramSocket {
public:
    explicit LinuxUdpSocket(int fd) : m_fd(fd) {}
    ~LinuxUdpSocket() override { ::close(m_fd); }
    LinuxUdpSocket(const LinuxUdpSocket&) = delete;
    LinuxUdpSocket& operator=(const LinuxUdpSocket&) = delete;

    bool Bind(const Ipv4& address, uint16_t port) override
    {
        const sockaddr_in sa = ToSockaddr(address, port);
        return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
    }

    bool SetReceiveBuffer(int bytes) override
    {
        if (!SetInt(SOL_SOCKET, SO_RCVBUF, bytes))
            return false;
        // The kernel caps SO_RCVBUF at net.core.rmem_max; with CAP_NET_ADMIN the full size is
        // taken anyway, which large sites need to lose no reply. Without it the socket keeps
        // what it got, and the user hears once why replies may go missing.
        if (GrantedReceiveBuffer() < bytes && !SetInt(SOL_SOCKET, SO_RCVBUFFORCE, bytes))
            NoteSmallReceiveBuffer(bytes, GrantedReceiveBuffer());
        // A buffer smaller than asked still counts as success, because the socket works, only with
        // less room.
        return true;
    }

    bool SetReuseAddress(bool on) override { return SetInt(SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
    bool SetBroadcast(bool on) override { return SetInt(SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }
    bool SetMulticastTtl(int ttl) override { return SetInt(IPPROTO_IP, IP_MULTICAST_TTL, ttl); }
    bool SetMulticastLoop(bool on) override { return SetInt(IPPROTO_IP, IP_MULTICAST_LOOP, on ? 1 : 0); }

    bool SetMulticastInterface(const Ipv4& local) override
    {
        const in_addr addr = ToInAddr(local);
        return ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &addr, sizeof addr) == 0;
    }

    bool JoinGroup(const Ipv4& group, const Ipv4& local) override
    {
        return Membership(IP_ADD_MEMBERSHIP, group, local);
    }
    bool LeaveGroup(const Ipv4& group, const Ipv4& local) override
    {
        return Membership(IP_DROP_MEMBERSHIP, group, local);
    }

    bool SendTo(const uint8_t* data, size_t size, const Ipv4& address, uint16_t port) override
    {
        const sockaddr_in sa = ToSockaddr(address, port);
        const ssize_t sent = ::sendto(m_fd, data, size, 0, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        return sent == static_cast<ssize_t>(size);
    }

    WaitResult WaitReadable(int timeoutMs) override
    {
        pollfd p{m_fd, POLLIN, 0};
        // A negative timeout makes poll wait with no limit.
        const int n = ::poll(&p, 1, timeoutMs);
        if (n > 0)
            return WaitResult::Readable;
        if (n == 0)
            return WaitResult::TimedOut;
        // An interrupted wait counts as WouldBlock, so the caller can simply wait again.
        return errno == EAGAIN || errno == EINTR ? WaitResult::WouldBlock : WaitResult::Failed;
    }

    long Receive(uint8_t* buffer, size_t size) override
    {
        // MSG_DONTWAIT keeps the call from blocking, and an empty queue also yields -1.
        const ssize_t n = ::recv(m_fd, buffer, size, MSG_DONTWAIT);
        return n < 0 ? -1 : static_cast<long>(n);
    }

    bool EnableArrivalInfo() override
    {
        // Both options are tried even when the first fails, so the socket gets whichever the
        // kernel allows; the result is true only when both took.
        const bool pktinfo = SetInt(IPPROTO_IP, IP_PKTINFO, 1);
        const bool drops = SetInt(SOL_SOCKET, SO_RXQ_OVFL, 1);
        return pktinfo && drops;
    }

    long ReceiveBatch(DatagramBatch& batch) override
    {
        if (batch.capacity() == 0)
            return 0;
        m_scratch.Fit(batch);
        // With MSG_DONTWAIT and no timeout, recvmmsg takes what is already queued, up to the
        // batch's capacity, and returns at once.
        const int n =
            ::recvmmsg(m_fd, m_scratch.messages.data(), static_cast<unsigned>(batch.capacity()), MSG_DONTWAIT, nullptr);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
        for (int i = 0; i < n; ++i)
            batch.Set(static_cast<size_t>(i), m_scratch.messages[i].msg_len, OriginOf(m_scratch.messages[i].msg_hdr));
        return n;
    }

    uint64_t KernelDrops() override
    {
        // The counter that comes with each datagram stops at the last one taken; the socket
        // table also knows what was dropped after it.
        struct stat status {};
        // fstat yields the socket's inode, the key by which /proc/net/udp lists it.
        if (::fstat(m_fd, &status) == 0) {
            std::ifstream table(kProcNetUdp);
            // Taking the larger value keeps the count from falling back when the table is
            // unreadable or the socket is not found there, since DropsOfSocket then returns 0.
            m_drops = std::max<uint64_t>(m_drops, DropsOfSocket(table, static_cast<unsigned long>(status.st_ino)));
        }
        return m_drops;
    }

    // Lets LinuxNetwork::WaitAnyReadable poll the descriptor directly.
    int fd() const { return m_fd; }

private:
    bool SetInt(int level, int name, int value) { return ::setsockopt(m_fd, level, name, &value, sizeof value) == 0; }

    // In the caller's terms: the kernel reports twice what it grants, the half being its own
    // bookkeeping, so a buffer asked for 1 MiB reads back as 2 MiB when granted whole.
    int GrantedReceiveBuffer() const
    {
        int granted = 0;
        socklen_t len = sizeof granted;
        // A failed query reads as 0, so SetReceiveBuffer treats it as too small and tries the
        // forced size.
        return ::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &granted, &len) == 0 ? granted / 2 : 0;
    }

    DatagramOrigin OriginOf(msghdr& header)
    {
        DatagramOrigin origin;
        const auto* sender = static_cast<const sockaddr_in*>(header.msg_name);
        if (header.msg_namelen >= sizeof(sockaddr_in) && sender->sin_family == AF_INET) {
            std::memcpy(origin.sender.data(), &sender->sin_addr.s_addr, 4);
            origin.senderPort = ntohs(sender->sin_port);
        }
        // Control messages appear only for the options EnableArrivalInfo turned on; without them
        // the local address and interface index stay 0.
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                // ipi_spec_dst is our address on the arrival interface, and ipi_ifindex is that
                // interface's index.
                std::memcpy(origin.localAddress.data(), &info.ipi_spec_dst.s_addr, 4);
                origin.interfaceIndex = info.ipi_ifindex;
            } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
                uint32_t dropped = 0;
                std::memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
                // The overflow counter covers the socket's whole life, so the largest value seen
                // is the current total.
                m_drops = std::max<uint64_t>(m_drops, dropped);
            }
        }
        return origin;
    }

    bool Membership(int option, const Ipv4& group, const Ipv4& local)
    {
        ip_mreq request{};
        request.imr_multiaddr = ToInAddr(group);
        request.imr_interface = ToInAddr(local);
        return ::setsockopt(m_fd, IPPROTO_IP, option, &request, sizeof request) == 0;
    }

    int m_fd;
    BatchScratch m_scratch;
    uint64_t m_drops = 0;
};

class LinuxNetwork final : public DatagramNetwork {
public:
    // Gives one entry per IPv4 address, so an interface with two addresses appears twice.
    std::optional<std::vector<Ipv4InterfaceAddress>> Ipv4Interfaces() override
    {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0)
            return std::nullopt;
        std::vector<Ipv4InterfaceAddress> result;
        for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
            // Skips entries that have no address or carry another family, such as IPv6 or
            // link-layer entries.
            if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET)
                continue;
            Ipv4InterfaceAddress entry;
            entry.interfaceName = i->ifa_name;
            // Up requires both flags: administratively up and running.
            entry.up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
            entry.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
            std::memcpy(entry.address.data(), &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, 4);
            entry.prefixLength = PrefixLength(i->ifa_netmask);
            // if_nametoindex returns 0 for an unknown name, which matches the header's meaning of
            // "unknown".
            entry.interfaceIndex = static_cast<int>(::if_nametoindex(i->ifa_name));
            entry.link = ReadLinkFacts(kSysClassNet, entry.interfaceName, (i->ifa_flags & IFF_POINTOPOINT) != 0,
                                       (i->ifa_flags & IFF_NOARP) != 0);
            result.push_back(std::move(entry));
        }
        ::freeifaddrs(list);
        return result;
    }

    std::unique_ptr<DatagramSocket> OpenUdpSocket() override
    {
        // SOCK_CLOEXEC keeps programs started through exec, such as detached ones, from inheriting
        // the socket.
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
        if (fd < 0)
            return nullptr;
        return std::make_unique<LinuxUdpSocket>(fd);
    }

    WaitResult WaitAnyReadable(const std::vector<DatagramSocket*>& sockets, int timeoutMs,
                               std::vector<size_t>& readable) override
    {
        readable.clear();
        std::vector<pollfd> polls;
        polls.reserve(sockets.size());
        for (DatagramSocket* socket : sockets)
            polls.push_back({static_cast<LinuxUdpSocket*>(socket)->fd(), POLLIN, 0});
        const int n = ::poll(polls.data(), polls.size(), timeoutMs);
        if (n < 0)
            return errno == EINTR ? WaitResult::TimedOut : WaitResult::Failed;
        for (size_t i = 0; i < polls.size(); ++i) {
            // Any returned event counts, including an error or hangup, so the socket's next
            // receive reports it.
            if (polls[i].revents != 0)
                readable.push_back(i);
        }
        return readable.empty() ? WaitResult::TimedOut : WaitResult::Readable;
    }
};

}  // namespace

DatagramNetwork& SystemNetwork()
{
    // A function-local static is built once, on first call, even when several threads call at the
    // same time.
    static LinuxNetwork network;
    return network;
}
