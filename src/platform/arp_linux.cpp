/*
 * Implements ArpResolver for Linux. LookupMac first finds, through getifaddrs, the up interface
 * whose subnet holds the target. If a packet socket can be opened, it broadcasts its own ARP
 * requests on that interface and waits for a packet from the target. Otherwise it reads the
 * kernel's neighbour table over netlink, sends a UDP datagram to make the kernel resolve the
 * address, and re-reads the table at growing pauses. NeighbourMacAfterConnect instead completes a
 * TCP connect and then reads the table once. BuildArpRequest, MacFromArpPacket and
 * ConfirmedNeighbour are the byte-level builders and parsers these paths use.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

#include "platform/arp.h"
#include "platform/clock.h"

namespace {

// Each of LookupMac's two paths gives up after this many milliseconds.
constexpr int kResolveBudgetMs = 1000;
// An ARP request goes out again at these times if no answer came; a LAN answers within a
// millisecond or two, a busy device within a few hundred.
constexpr int kArpSendAtMs[] = {0, 200, 500};
constexpr int kArpWaitStepMs = 20;
// Without CAP_NET_RAW the kernel asks; its table is looked at after these pauses, the first
// ones soon so that a scan resolving hundreds of devices one after another is not held up.
constexpr int kNeighbourPollsMs[] = {2, 5, 10, 20, 50};
// The discard service: the datagram only has to make the kernel ask who has the address.
constexpr uint16_t kNudgePort = 9;
constexpr size_t kNetlinkBufferBytes = 64 * 1024;
// Caps how much of a neighbour dump is gathered and parsed.
constexpr size_t kNetlinkMaxDumpBytes = 16 * 1024 * 1024;

constexpr uint16_t kArpHardwareEthernet = 1;
constexpr uint16_t kArpProtocolIpv4 = 0x0800;
constexpr uint16_t kArpRequest = 1;
constexpr uint16_t kArpReply = 2;

// Closes the descriptor when it goes out of scope, so that every early return releases its socket.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

uint32_t AsNumber(const Ipv4& a)
{
    return (uint32_t{a[0]} << 24) | (uint32_t{a[1]} << 16) | (uint32_t{a[2]} << 8) | a[3];
}

void PutU16(uint8_t* out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

uint16_t GetU16(const uint8_t* in)
{
    // ARP fields are in network byte order, high byte first.
    return static_cast<uint16_t>((in[0] << 8) | in[1]);
}

// Walks netlink messages or route attributes laid end to end, each starting with its own
// length and padded to four bytes, as the kernel's NLMSG_NEXT and RTA_NEXT do (without their
// casts).
template <typename Header, typename Visit>
void WalkAligned(const uint8_t* data, size_t size, size_t headerSize, Visit visit)
{
    constexpr size_t kAlign = 4;
    size_t at = 0;
    while (at + headerSize <= size) {
        Header header{};
        std::memcpy(&header, data + at, sizeof header);
        const size_t length = [&header] {
            if constexpr (std::is_same_v<Header, nlmsghdr>)
                return static_cast<size_t>(header.nlmsg_len);
            else
                return static_cast<size_t>(header.rta_len);
        }();
        // A length shorter than the header or past the end stops the whole walk.
        if (length < headerSize || at + length > size)
            return;
        if (!visit(header, data + at + headerSize, length - headerSize))
            return;
        // The next item starts at the length rounded up to four, so a 30-byte item is followed by
        // one 32 bytes on.
        at += (length + kAlign - 1) / kAlign * kAlign;
    }
}

Ipv4 FromSockaddr(const sockaddr* address)
{
    Ipv4 a{};
    // s_addr is already in network order, so a[0] is the first octet.
    std::memcpy(a.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr, 4);
    return a;
}

// Where an ARP request for target goes out: the up interface whose subnet holds it, our
// address there and its MAC.
struct Link {
    std::string name;
    int index = 0;
    Ipv4 ourAddress{};
    MacAddress ourMac{};
};

std::optional<Link> LinkFor(const Ipv4& target)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<Link> link;
    // The search stops at the first IPv4 interface whose subnet matches.
    for (const ifaddrs* i = list; i != nullptr && !link; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_netmask == nullptr || i->ifa_addr->sa_family != AF_INET)
            continue;
        // Interfaces that are down, loopback or marked NOARP cannot carry an ARP exchange.
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & (IFF_LOOPBACK | IFF_NOARP)))
            continue;
        const uint32_t mask = AsNumber(FromSockaddr(i->ifa_netmask));
        const Ipv4 ours = FromSockaddr(i->ifa_addr);
        // If the target is one of our own addresses, no link is chosen, because there is no one to
        // ask.
        if ((AsNumber(ours) & mask) == (AsNumber(target) & mask) && ours != target)
            link = Link{i->ifa_name, static_cast<int>(::if_nametoindex(i->ifa_name)), ours, {}};
    }
    // A second pass takes the MAC from the AF_PACKET entry of the same interface; if there is
    // none, ourMac stays all zero.
    for (const ifaddrs* i = list; link && i != nullptr; i = i->ifa_next) {
        if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_PACKET && link->name == i->ifa_name) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
            if (ll->sll_halen == link->ourMac.size())
                std::memcpy(link->ourMac.data(), ll->sll_addr, link->ourMac.size());
        }
    }
    ::freeifaddrs(list);
    return link;
}

void NudgeKernel(const Ipv4& address)
{
    const FileDescriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (fd.get() < 0)
        return;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(kNudgePort);
    std::memcpy(&target.sin_addr.s_addr, address.data(), 4);
    ::sendto(fd.get(), "", 0, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&target), sizeof target);
}

// The kernel's IPv4 neighbour table, as netlink messages.
std::vector<uint8_t> DumpNeighbours()
{
    const FileDescriptor fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (fd.get() < 0)
        return {};
    struct {
        nlmsghdr header;
        ndmsg body;
    } request{};
    // The request is a header plus an ndmsg; family AF_INET limits the dump to IPv4 neighbours.
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETNEIGH;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.body.ndm_family = AF_INET;
    if (::send(fd.get(), &request, sizeof request, 0) < 0)
        return {};
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(kNetlinkBufferBytes);
    // The cap is checked before each recv, so the result can exceed it by up to one buffer;
    // ConfirmedNeighbour bounds its own walk as well.
    while (all.size() < kNetlinkMaxDumpBytes) {
        const ssize_t n = ::recv(fd.get(), buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + n);
        bool done = false;
        // Only the latest buffer is scanned for the NLMSG_DONE or NLMSG_ERROR message that ends
        // the dump.
        WalkAligned<nlmsghdr>(buffer.data(), static_cast<size_t>(n), sizeof(nlmsghdr),
                              [&done](const nlmsghdr& header, const uint8_t*, size_t) {
                                  done = done || header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR;
                                  return true;
                              });
        if (done)
            break;
    }
    return all;
}

std::optional<MacAddress> AskTheNetwork(const Link& link, const Ipv4& target, Clock& clock, int packetSocket)
{
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = link.index;
    to.sll_halen = ETH_ALEN;
    // An all-ones destination broadcasts the request on the link.
    std::memset(to.sll_addr, 0xFF, ETH_ALEN);
    const auto request = BuildArpRequest(link.ourMac, link.ourAddress, target);
    uint8_t packet[256];
    size_t sent = 0;
    // waited adds up the measured time of each round, at least 1 ms, so the loop ends even if the
    // clock does not move.
    for (int waited = 0; waited < kResolveBudgetMs;) {
        // Requests go out once waited reaches 0, 200 and 500 ms; at waited 210 with one request
        // sent, the second one goes.
        if (sent < std::size(kArpSendAtMs) && waited >= kArpSendAtMs[sent]) {
            ::sendto(packetSocket, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
            ++sent;
        }
        pollfd p{packetSocket, POLLIN, 0};
        const int64_t before = clock.NowMs();
        if (::poll(&p, 1, kArpWaitStepMs) > 0) {
            // Any packet that is not from the target is ignored by MacFromArpPacket, and waiting
            // goes on.
            const ssize_t n = ::recv(packetSocket, packet, sizeof packet, MSG_DONTWAIT);
            if (n > 0) {
                if (auto mac = MacFromArpPacket(packet, static_cast<size_t>(n), target))
                    return mac;
            }
        }
        waited += static_cast<int>(std::max<int64_t>(clock.NowMs() - before, 1));
    }
    return std::nullopt;
}

// Without CAP_NET_RAW no fresh answer can be had within the budget: the kernel sends its own
// probe for a stale entry only some 5 s after traffic to it, and devices that answer us
// unicast often do not ask for our MAC again. Taking only confirmed entries would drop live
// devices from every rescan, so this path takes any entry the kernel holds a MAC for, as
// before; the fresh-only rule holds where the program may send ARP itself.
std::optional<MacAddress> AskTheKernel(const Ipv4& target, Clock& clock)
{
    // Each check takes a fresh dump of the whole table.
    auto confirmed = [&target] {
        const std::vector<uint8_t> dump = DumpNeighbours();
        return ConfirmedNeighbour(dump.data(), dump.size(), target, NeighbourTrust::Known);
    };
    // An entry that already exists answers at once, without sending anything.
    if (auto mac = confirmed())
        return mac;
    NudgeKernel(target);
    size_t poll = 0;
    for (int waited = 0; waited < kResolveBudgetMs;) {
        // Pauses run 2, 5, 10, 20 and then 50 ms repeatedly; after 87 ms, nineteen more pauses of
        // 50 reach 1037, so the table is read up to 25 times in all.
        const int pause = kNeighbourPollsMs[poll];
        poll = std::min(poll + 1, std::size(kNeighbourPollsMs) - 1);
        clock.SleepMs(pause);
        waited += pause;
        if (auto mac = confirmed())
            return mac;
    }
    return std::nullopt;
}

class LinuxArp final : public ArpResolver {
public:
    explicit LinuxArp(Clock& clock) : m_clock(clock) {}

    std::optional<MacAddress> LookupMac(const Ipv4& address) override
    {
        const auto link = LinkFor(address);
        if (!link)
            return std::nullopt;  // not on a local link: no ARP answer can come
        // A SOCK_DGRAM packet socket sends and receives the 28-byte ARP body, with the kernel
        // handling the link header; without CAP_NET_RAW it cannot be opened, and the kernel path
        // is taken.
        const FileDescriptor packetSocket(::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP)));
        if (packetSocket.get() < 0)
            return AskTheKernel(address, m_clock);
        sockaddr_ll bound{};
        bound.sll_family = AF_PACKET;
        bound.sll_protocol = htons(ETH_P_ARP);
        bound.sll_ifindex = link->index;
        // Binding to the interface keeps ARP traffic from other links out of this socket.
        if (::bind(packetSocket.get(), reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0)
            return AskTheKernel(address, m_clock);
        return AskTheNetwork(*link, address, m_clock, packetSocket.get());
    }

private:
    Clock& m_clock;
};

}  // namespace

std::array<uint8_t, kArpPacketSize> BuildArpRequest(const MacAddress& ourMac, const Ipv4& ourAddress,
                                                    const Ipv4& target)
{
    // Zero-initialising leaves the target hardware address (bytes 18 to 23) all zero, as the MAC
    // being asked for.
    std::array<uint8_t, kArpPacketSize> p{};
    PutU16(&p[0], kArpHardwareEthernet);
    PutU16(&p[2], kArpProtocolIpv4);
    // Hardware address length 6 and protocol address length 4.
    p[4] = 6;
    p[5] = 4;
    PutU16(&p[6], kArpRequest);
    std::copy(ourMac.begin(), ourMac.end(), &p[8]);
    std::copy(ourAddress.begin(), ourAddress.end(), &p[14]);
    std::copy(target.begin(), target.end(), &p[24]);
    return p;
}

std::optional<MacAddress> MacFromArpPacket(const uint8_t* p, size_t size, const Ipv4& target)
{
    if (size < kArpPacketSize || GetU16(&p[0]) != kArpHardwareEthernet || GetU16(&p[2]) != kArpProtocolIpv4 ||
        p[4] != 6 || p[5] != 4)
        return std::nullopt;
    const uint16_t operation = GetU16(&p[6]);
    // The sender protocol address, at offset 14, must be the target; a request from the target
    // also reveals its MAC.
    if ((operation != kArpReply && operation != kArpRequest) || !std::equal(target.begin(), target.end(), &p[14]))
        return std::nullopt;
    MacAddress mac{};
    std::copy(&p[8], &p[14], mac.begin());
    // The low bit of the first octet marks a group address.
    if (mac == MacAddress{} || (mac[0] & 0x01) != 0)
        return std::nullopt;  // no MAC, or a group address no host has
    return mac;
}

std::optional<MacAddress> ConfirmedNeighbour(const uint8_t* messages, size_t size, const Ipv4& target,
                                             NeighbourTrust trust)
{
    // ndm_state is a bit set, so one AND tests for any of the counted states.
    const int counting = trust == NeighbourTrust::Confirmed
                             ? NUD_REACHABLE | NUD_PERMANENT
                             : NUD_REACHABLE | NUD_PERMANENT | NUD_STALE | NUD_DELAY | NUD_PROBE;
    // The attributes start after the ndmsg, rounded up to four bytes.
    constexpr size_t kNeighbourHeader = (sizeof(ndmsg) + 3) / 4 * 4;
    std::optional<MacAddress> found;
    const size_t bounded = std::min(size, kNetlinkMaxDumpBytes);
    WalkAligned<nlmsghdr>(
        messages, bounded, sizeof(nlmsghdr), [&](const nlmsghdr& header, const uint8_t* body, size_t length) {
            if (header.nlmsg_type != RTM_NEWNEIGH || length < kNeighbourHeader)
                return true;
            ndmsg neighbour{};
            std::memcpy(&neighbour, body, sizeof neighbour);
            if (neighbour.ndm_family != AF_INET || !(neighbour.ndm_state & counting))
                return true;
            std::optional<Ipv4> destination;
            std::optional<MacAddress> mac;
            WalkAligned<rtattr>(body + kNeighbourHeader, length - kNeighbourHeader, sizeof(rtattr),
                                [&](const rtattr& attribute, const uint8_t* value, size_t valueSize) {
                                    if (attribute.rta_type == NDA_DST && valueSize == 4)
                                        destination = Ipv4{value[0], value[1], value[2], value[3]};
                                    else if (attribute.rta_type == NDA_LLADDR && valueSize == 6)
                                        mac = MacAddress{value[0], value[1], value[2], value[3], value[4], value[5]};
                                    return true;
                                });
            // An entry counts only if it names the target and has a non-zero six-byte MAC.
            if (destination == target && mac && *mac != MacAddress{})
                found = mac;
            // Returning false stops the walk, so the first matching entry wins.
            return !found;
        });
    return found;
}

namespace {

constexpr int kConnectSliceMs = 100;

// A non-blocking connect, polled in short slices so that a stop ends it soon.
bool ConnectWithin(int fd, const Ipv4& address, uint16_t port, int timeoutMs, const std::stop_token& stop)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    std::memcpy(&target.sin_addr.s_addr, address.data(), 4);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    // waited counts slices rather than measured time, so a poll cut short by EINTR still uses up a
    // whole slice.
    for (int waited = 0; waited < timeoutMs && !stop.stop_requested(); waited += kConnectSliceMs) {
        pollfd ready{fd, POLLOUT, 0};
        const int n = ::poll(&ready, 1, kConnectSliceMs);
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0) {
            int error = 0;
            socklen_t size = sizeof error;
            // Writability means the connect finished; SO_ERROR tells whether it succeeded.
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
    return false;
}

}  // namespace

std::optional<MacAddress> NeighbourMacAfterConnect(const Ipv4& address, uint16_t port, int timeoutMs,
                                                   const std::stop_token& stop)
{
    // A host on none of our subnets is not connected to at all, because its address will never
    // have a neighbour entry.
    if (!LinkFor(address))
        return std::nullopt;
    const FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (fd.get() < 0 || !ConnectWithin(fd.get(), address, port, timeoutMs, stop))
        return std::nullopt;
    const std::vector<uint8_t> dump = DumpNeighbours();
    // The table is read only after the handshake, so the target's entry has just been resolved;
    // Known trust accepts it in any state that holds a MAC.
    return ConfirmedNeighbour(dump.data(), dump.size(), address, NeighbourTrust::Known);
}

ArpResolver& SystemArp()
{
    // A function-local static is built once, on the first call, and lives until the program ends,
    // bound to SystemClock.
    static LinuxArp arp(SystemClock());
    return arp;
}
