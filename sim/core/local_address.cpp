/*
 * Removes an IPv4 address from this network namespace over rtnetlink. FindAddress looks up the
 * interface index and prefix length that carry the address, and AddAttribute appends address
 * attributes to a fixed-size request. RemoveLocalAddress sends one RTM_DELADDR asking for an
 * acknowledgement, then turns the kernel's single reply into success or an error text.
 */
#include "sim/core/local_address.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "sim/core/sim_text.h"

namespace {

// Where the address lives: index 0 means no interface was resolved, and prefix stays 32 when the
// kernel reports no netmask.
struct Found {
    unsigned index = 0;
    unsigned char prefix = 32;
};

bool FindAddress(const Ipv4Bytes& address, Found& found)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool ok = false;
    // Stops at the first IPv4 entry whose address matches and whose interface name resolves to a
    // nonzero index; a match whose name does not resolve lets the scan go on.
    for (const ifaddrs* a = list; a != nullptr && !ok; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (std::memcmp(&in->sin_addr, address.data(), 4) != 0)
            continue;
        found.index = if_nametoindex(a->ifa_name);
        if (a->ifa_netmask != nullptr) {
            const uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
            found.prefix = static_cast<unsigned char>(std::popcount(mask));
        }
        ok = found.index != 0;
    }
    freeifaddrs(list);
    return ok;
}

// Appends one rtattr at the aligned end of the message and grows nlmsg_len to cover it; an
// attribute that would pass capacity is left out without notice. A 4-byte IPv4 payload takes
// RTA_SPACE(4) = 8 bytes.
void AddAttribute(nlmsghdr& header, size_t capacity, unsigned short type, const void* data, size_t size)
{
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&header) + NLMSG_ALIGN(header.nlmsg_len));
    if (NLMSG_ALIGN(header.nlmsg_len) + RTA_SPACE(size) > capacity)
        return;
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    std::memcpy(RTA_DATA(attribute), data, size);
    header.nlmsg_len = static_cast<unsigned>(NLMSG_ALIGN(header.nlmsg_len) + RTA_SPACE(size));
}

}  // namespace

bool RemoveLocalAddress(const Ipv4Bytes& address, std::string& error)
{
    Found found;
    if (!FindAddress(address, found)) {
        error = Ipv4ToDotted(address.data()) + " is not an address of this namespace";
        return false;
    }
    struct {
        nlmsghdr header;
        ifaddrmsg message;
        char attributes[64];
    } request{};
    // The length starts at the 16-byte header plus the 8-byte ifaddrmsg, 24 bytes; the two 8-byte
    // attributes bring it to 40, inside the 64 spare bytes.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    request.header.nlmsg_type = RTM_DELADDR;
    // NLM_F_ACK makes the kernel answer with an NLMSG_ERROR message even on success, which is the
    // reply the check below waits for.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    request.header.nlmsg_seq = 1;
    request.message.ifa_family = AF_INET;
    request.message.ifa_prefixlen = found.prefix;
    request.message.ifa_index = found.index;
    AddAttribute(request.header, sizeof request, IFA_LOCAL, address.data(), 4);
    AddAttribute(request.header, sizeof request, IFA_ADDRESS, address.data(), 4);

    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        error = std::string("netlink: ") + std::strerror(errno);
        return false;
    }
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool ok =
        sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) >= 0;
    char answer[512];
    const ssize_t n = ok ? recv(fd, answer, sizeof answer, 0) : -1;
    const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
    // The reply's error field holds a negative errno, or 0 when the address was removed; it is
    // negated for strerror.
    if (n >= static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr))) && reply->nlmsg_type == NLMSG_ERROR) {
        nlmsgerr failure{};
        std::memcpy(&failure, answer + NLMSG_HDRLEN, sizeof failure);
        const int code = -failure.error;
        ok = code == 0;
        if (!ok)
            error = std::string("removing ") + Ipv4ToDotted(address.data()) + ": " + std::strerror(code);
    } else if (ok) {
        ok = false;
        error = "no answer from netlink";
    } else {
        error = std::string("netlink: ") + std::strerror(errno);
    }
    close(fd);
    return ok;
}
