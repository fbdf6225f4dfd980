/*
 * Runs a device search on a thread of its own. Run opens a broadcast UDP socket bound to each IPv4
 * address of the interfaces the scan rules accept. It sends a request tagged with a random id to
 * the limited broadcast address, and sends it once more after kSearchResendMs. Until the time
 * limit passes or Stop sets m_stop, it polls the sockets in slices and hands each datagram, with
 * its source address, to a SearchAnswers collector. Start and Stop share m_lock, and m_running
 * keeps a second search from starting before the first has reported.
 */
#include "harlan/device_search.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "harlan/search_answers.h"
#include "harlan/search_protocol.h"
#include "harlan/tcp_stream.h"
#include "platform/link_facts.h"
#include "platform/scan_interfaces.h"

namespace harlan {

namespace {

int64_t NowMs()
{
    // The steady clock keeps deadlines from jumping when the wall clock is changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The scan's rules: up, not loopback, and no interface of a virtual machine, a container or a
// VPN, whose networks are not the site's LAN.
bool IsSearchInterface(const ifaddrs& i)
{
    Ipv4InterfaceAddress entry;
    entry.interfaceName = i.ifa_name;
    // Both flags are needed, so an interface that is up but not running counts as down.
    entry.up = (i.ifa_flags & IFF_UP) && (i.ifa_flags & IFF_RUNNING);
    entry.loopback = (i.ifa_flags & IFF_LOOPBACK) != 0;
    entry.link = ReadLinkFacts(kSysClassNet, entry.interfaceName, (i.ifa_flags & IFF_POINTOPOINT) != 0,
                               (i.ifa_flags & IFF_NOARP) != 0);
    return IsScanInterface(entry);
}

// One socket per interface address, bound to it, so the request leaves by that interface.
std::vector<int> OpenInterfaceSockets()
{
    std::vector<int> sockets;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return sockets;
    // The cap counts sockets opened, not entries examined, so at most 64 sockets are opened
    // however long the list is.
    for (const ifaddrs* i = list; i != nullptr && sockets.size() < kMaxSearchInterfaces; i = i->ifa_next) {
        // Entries without an address or not IPv4 are skipped; an interface with several IPv4
        // addresses gets a socket for each.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || !IsSearchInterface(*i))
            continue;
        // Non-blocking, so ReadAnswers can drain a socket until recvfrom reports nothing left
        // instead of waiting.
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        sockaddr_in local{};
        std::memcpy(&local, i->ifa_addr, sizeof local);
        // Port 0 lets the kernel pick the local port; only the address ties the socket to its
        // interface.
        local.sin_port = 0;
        const int on = 1;
        // Sending to the broadcast address needs SO_BROADCAST; a socket that fails either step is
        // closed and skipped, not fatal.
        if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            close(fd);
            continue;
        }
        sockets.push_back(fd);
    }
    // When getifaddrs fails the list is empty, and Run just waits out the time and reports no
    // devices.
    freeifaddrs(list);
    return sockets;
}

void SendRequests(const std::vector<int>& sockets, uint32_t requestId)
{
    const std::vector<uint8_t> request = EncodeSearchRequest(requestId);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(kSearchPort);
    target.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    for (const int fd : sockets)
        sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
}

// The seam for the check that refuses rows claiming addresses no device can hold; until it is
// in, every address that passed the source check is let through.
SearchAddressFilter AnswerAddressFilter()
{
    return {};
}

std::string Dotted(const std::array<uint8_t, 4>& octets)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, octets.data(), text, sizeof text);
    return text;
}

void ReadAnswers(int fd, SearchAnswers& answers)
{
    // One byte over the largest answer, so an oversized datagram arrives as kMaxSearchAnswerBytes
    // + 1 bytes instead of passing at exactly the limit.
    std::array<uint8_t, kMaxSearchAnswerBytes + 1> buffer{};
    // Bounded per wake, so that a flood cannot hold the search past its time.
    for (size_t i = 0; i < kMaxSearchDevices; ++i) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n =
            recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        // On a non-blocking socket a drained queue ends here, as does any error; the socket is
        // read again at the next wake.
        if (n <= 0)
            return;
        Ipv4Octets source{};
        std::memcpy(source.data(), &from.sin_addr, source.size());
        answers.Take(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)), source);
    }
}

void Report(const std::vector<SearchAnswer>& answers, HarlanSearchCallback callback)
{
    if (answers.empty()) {
        // With no answers the callback runs once, with total 0 and every pointer null.
        callback(0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, nullptr);
        return;
    }
    const auto total = static_cast<uint32_t>(answers.size());
    for (uint32_t index = 0; index < total; ++index) {
        const SearchAnswer& a = answers[index];
        const std::string address = Dotted(a.address);
        const std::string mask = Dotted(a.subnetMask);
        const std::string gateway = Dotted(a.gateway);
        // The texts point into locals and the answer, valid only until the callback returns.
        callback(index, a.name.c_str(), address.c_str(), a.mac.data(), a.httpPort, a.controlPort, mask.c_str(),
                 gateway.c_str(), a.deviceType, a.model.c_str(), a.serial.c_str(), a.channels, total,
                 &a.firmwareVersion);
    }
}

}  // namespace

DeviceSearch::~DeviceSearch()
{
    // The thread must be joined before the members it uses are destroyed.
    Stop();
}

int DeviceSearch::Start(uint32_t timeLimitMs, HarlanSearchCallback callback)
{
    // Checked before locking; for example 50 ms is refused, while 100 to 60000 ms is accepted.
    if (callback == nullptr || timeLimitMs < kMinSearchMs || timeLimitMs > kMaxSearchMs)
        return HARLAN_ERR_BAD_ARGUMENT;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_running)
        return HARLAN_ERR_BUSY;
    // A finished thread must be joined before m_thread is reassigned, or assignment would
    // terminate the program.
    if (m_thread.joinable())
        m_thread.join();
    m_stop = false;
    // Set under the lock before the thread starts, so a second Start already sees busy.
    m_running = true;
    m_thread = std::thread(&DeviceSearch::Run, this, timeLimitMs, callback);
    return HARLAN_OK;
}

void DeviceSearch::Stop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Run sees m_stop within one wait slice, leaves its loop and skips the report; holding m_lock
    // keeps Start waiting meanwhile.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void DeviceSearch::Run(uint32_t timeLimitMs, HarlanSearchCallback callback)
{
    std::random_device random;
    // A fresh id for each search; both requests and the collector get the same one.
    const uint32_t requestId = random();
    const std::vector<int> sockets = OpenInterfaceSockets();
    SearchAnswers collector(requestId, kMaxSearchDevices, AnswerAddressFilter());
    const int64_t start = NowMs();
    const int64_t deadline = start + timeLimitMs;
    SendRequests(sockets, requestId);
    bool resent = false;
    std::vector<pollfd> polls;
    for (const int fd : sockets)
        polls.push_back({fd, POLLIN, 0});
    for (int64_t now = start; now < deadline && !m_stop; now = NowMs()) {
        // Sent once, on the first pass at or after 1000 ms; a 500 ms search is never resent.
        if (!resent && now - start >= kSearchResendMs) {
            SendRequests(sockets, requestId);
            resent = true;
        }
        // Waits at most one slice, so m_stop is checked at least once per slice and no wait passes
        // the deadline.
        const int wait = static_cast<int>(std::min<int64_t>(deadline - now, kWaitSliceMs));
        if (polls.empty()) {
            // Without sockets the loop sleeps instead, so the time limit still holds and an empty
            // report follows.
            usleep(static_cast<useconds_t>(wait) * 1000);
            continue;
        }
        // A timeout or an interrupted poll just rechecks the clock.
        if (poll(polls.data(), polls.size(), wait) <= 0)
            continue;
        for (const pollfd& entry : polls) {
            if (entry.revents & POLLIN)
                ReadAnswers(entry.fd, collector);
        }
    }
    for (const int fd : sockets)
        close(fd);
    // m_running is cleared only after the report, so a new search cannot start while the callback
    // still runs.
    if (!m_stop)
        Report(collector.answers(), callback);
    m_running = false;
}

}  // namespace harlan
