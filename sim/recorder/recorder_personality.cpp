/*
 * Runs the recorder personality on one epoll set holding the TCP listeners for each distinct
 * recorder control port, their accepted connections and the UDP search socket. OnReadable, whose
 * descriptor argument is unused, takes what the set has ready without waiting and routes each
 * event to search answering, to accepting, or to a connection's flush and read. Each connection
 * pairs a socket with a RecorderConnection. Apply appends the session's output to the pending
 * buffer, flushes it and rebuilds the epoll interest from the session's state. A connection whose
 * session stopped reading stays open until kStoppedConnectionLife after it stopped, or until the
 * client leaves.
 */
#include "sim/recorder/recorder_personality.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "harlan/login_proof.h"
#include "harlan/search_protocol.h"
#include "sim/core/sim_text.h"

namespace {

// These caps bound the work of one call. The epoll set is level-triggered, so anything a call
// leaves stays ready for the next one.
constexpr int kMaxEventsPerWake = 64;
constexpr int kMaxAcceptsPerWake = 64;
constexpr size_t kReadChunkBytes = 64 * 1024;
constexpr int kMaxSearchesPerWake = 64;

sockaddr_in SocketAddress(const Ipv4Bytes& address, uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // The four address bytes are copied as they are, so they must already be in network order.
    std::memcpy(&sa.sin_addr, address.data(), 4);
    return sa;
}

std::string ErrorText(const char* what, uint16_t port)
{
    // This reads errno, so it has to be called before anything else, such as close, can change it.
    return std::string(what) + " port " + std::to_string(port) + ": " + std::strerror(errno);
}

}  // namespace

bool AnyRecorderDevice(const std::vector<DeviceProfile>& devices)
{
    return std::any_of(devices.begin(), devices.end(), [](const DeviceProfile& d) { return d.recorder.has_value(); });
}

RecorderPersonality::RecorderPersonality(std::vector<DeviceProfile>& devices, const Ipv4Bytes& bindAddress,
                                         ReceiveLog& log, uint16_t searchPort)
    : m_devices(devices), m_bindAddress(bindAddress), m_searchPort(searchPort), m_log(log)
{
    // The factory copy is taken before any connection can change the profile, so factory default
    // returns to the configured values.
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].recorder)
            m_states[i].factory = m_devices[i];
    }
}

RecorderPersonality::~RecorderPersonality()
{
    // Close erases the entry it closes, so taking begin() each time ends with an empty map.
    while (!m_connections.empty())
        Close(m_connections.begin()->first);
    for (const int fd : m_listeners)
        close(fd);
    if (m_epoll >= 0)
        close(m_epoll);
}

bool RecorderPersonality::Open(std::string& error)
{
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0) {
        error = std::string("epoll: ") + std::strerror(errno);
        return false;
    }
    // The set keeps one listener per port even when several devices share it; DeviceAt later tells
    // them apart by the local address the client reached.
    std::set<uint16_t> ports;
    for (const DeviceProfile& device : m_devices) {
        if (device.recorder)
            ports.insert(device.recorder->controlPort);
    }
    for (const uint16_t port : ports) {
        // On a failure, listeners opened so far stay open until the destructor closes them.
        if (!Listen(port, error))
            return false;
    }
    if (!m_search.Open(m_bindAddress, m_searchPort, error))
        return false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_search.Descriptor();
    return epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_search.Descriptor(), &event) == 0;
}

bool RecorderPersonality::Listen(uint16_t port, std::string& error)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    const sockaddr_in address = SocketAddress(m_bindAddress, port);
    // SO_REUSEADDR lets a restarted simulator bind while old connections linger in TIME_WAIT. The
    // socket is non-blocking, so the accept loop ends when the queue is empty.
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
        error = ErrorText("recorder control", port);
        if (fd >= 0)
            close(fd);
        return false;
    }
    m_listeners.push_back(fd);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
    return true;
}

std::optional<size_t> RecorderPersonality::DeviceAt(const Ipv4Bytes& address, uint16_t port) const
{
    for (size_t i = 0; i < m_devices.size(); ++i) {
        const DeviceProfile& d = m_devices[i];
        // An unset ipv4Address never equals an address, so a device without one never takes
        // connections. The first match wins.
        if (d.recorder && d.recorder->controlPort == port && d.ipv4Address == address)
            return i;
    }
    return std::nullopt;
}

void RecorderPersonality::OnReadable(int, SimClock::time_point now)
{
    epoll_event events[kMaxEventsPerWake];
    const int ready = epoll_wait(m_epoll, events, kMaxEventsPerWake, 0);
    for (int i = 0; i < ready; ++i) {
        const int fd = events[i].data.fd;
        if (fd == m_search.Descriptor()) {
            AnswerSearches();
            continue;
        }
        if (std::find(m_listeners.begin(), m_listeners.end(), fd) != m_listeners.end()) {
            Accept(fd, now);
            continue;
        }
        const auto found = m_connections.find(fd);
        if (found == m_connections.end())
            continue;
        Connection& connection = found->second;
        if (events[i].events & EPOLLOUT)
            Flush(connection);
        // Flush may have closed the connection and erased it, leaving the reference dangling,
        // hence the lookup again.
        if ((events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) && m_connections.count(fd) != 0)
            Read(connection, events[i].events, now);
    }
}

void RecorderPersonality::Accept(int listenFd, SimClock::time_point now)
{
    for (int i = 0; i < kMaxAcceptsPerWake; ++i) {
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        // A negative result, whether the queue is empty or there is an error, ends this round.
        const int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        sockaddr_in local{};
        socklen_t localLength = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength);
        Ipv4Bytes localAddress{};
        std::memcpy(localAddress.data(), &local.sin_addr, 4);
        const auto device = DeviceAt(localAddress, ntohs(local.sin_port));
        std::array<uint8_t, 16> nonce{};
        // A connection is refused when no device has that address and port, when the table is
        // full, or when no nonce can be drawn. It is closed without a greeting.
        if (!device || m_connections.size() >= kMaxRecorderConnections || !harlan::FillRandom(nonce)) {
            ++m_counters.refused;
            close(fd);
            continue;
        }
        ++m_counters.connections;
        Connection& connection = m_connections[fd];
        connection.fd = fd;
        connection.session = std::make_unique<RecorderConnection>(
            m_devices[*device], m_states[*device], nonce, [this, peer](nlohmann::ordered_json entry) {
                Ipv4Bytes address{};
                std::memcpy(address.data(), &peer.sin_addr, 4);
                entry["source"] = EndpointText({address, ntohs(peer.sin_port)});
                m_log.Write(entry);
            });
        epoll_event event{};
        // EPOLLRDHUP reports the client's half-close even while no data is pending.
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = fd;
        epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
        Apply(connection, connection.session->Start(), now);
    }
}

void RecorderPersonality::Read(Connection& connection, uint32_t events, SimClock::time_point now)
{
    const int fd = connection.fd;
    if (!connection.session->Reading()) {
        // The scenario stopped listening: only the client's leaving still counts, whatever it
        // left unread.
        if (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR))
            Close(fd);
        return;
    }
    std::vector<uint8_t> buffer(kReadChunkBytes);
    // One recv per event; data left over keeps the socket ready for the next call.
    const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
    // 0 means the client closed. EAGAIN, EWOULDBLOCK and EINTR only end this attempt; any other
    // error closes.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        Close(fd);
        return;
    }
    if (n < 0)
        return;
    Apply(connection, connection.session->OnBytes(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)), now),
          now);
}

void RecorderPersonality::Apply(Connection& connection, RecorderConnection::Output output, SimClock::time_point now)
{
    connection.pending.insert(connection.pending.end(), output.bytes.begin(), output.bytes.end());
    connection.closing = connection.closing || output.close;
    // A zero stoppedAt means the session has not stopped yet; the first Apply after it stops
    // records the time.
    if (!connection.session->Reading() && connection.stoppedAt == SimClock::time_point{})
        connection.stoppedAt = now;
    const int fd = connection.fd;
    Flush(connection);
    // Flush may have erased the connection, so it is looked up again by descriptor.
    if (m_connections.count(fd) != 0)
        Watch(m_connections[fd]);
}

void RecorderPersonality::Flush(Connection& connection)
{
    while (!connection.pending.empty()) {
        // MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE.
        const ssize_t n = send(connection.fd, connection.pending.data(), connection.pending.size(), MSG_NOSIGNAL);
        if (n > 0) {
            connection.pending.erase(connection.pending.begin(), connection.pending.begin() + n);
            continue;
        }
        // Would-block keeps the bytes only while the backlog is within kMaxRecorderPendingBytes;
        // above that the client is taken as not reading, and the connection is closed.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && connection.pending.size() <= kMaxRecorderPendingBytes)
            return;
        if (n < 0 && errno == EINTR)
            continue;
        Close(connection.fd);
        return;
    }
    // closing is honoured only once every pending byte is sent, so a final refusal still reaches
    // the client.
    if (connection.closing)
        Close(connection.fd);
}

void RecorderPersonality::Watch(Connection& connection)
{
    // Interest is rebuilt each time: EPOLLOUT only while bytes wait, since a level-triggered
    // writable socket would wake every call, and no EPOLLIN after a stop.
    epoll_event event{};
    event.events = EPOLLRDHUP;
    if (connection.session->Reading())
        event.events |= EPOLLIN;
    if (!connection.pending.empty())
        event.events |= EPOLLOUT;
    event.data.fd = connection.fd;
    epoll_ctl(m_epoll, EPOLL_CTL_MOD, connection.fd, &event);
}

void RecorderPersonality::Close(int fd)
{
    // The descriptor leaves epoll before it is closed; afterwards no reference to the connection
    // is valid.
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    m_connections.erase(fd);
}

std::optional<SimClock::time_point> RecorderPersonality::NextDue() const
{
    std::optional<SimClock::time_point> next;
    for (const auto& [fd, connection] : m_connections) {
        std::optional<SimClock::time_point> due = connection.session->NextDue();
        if (!connection.session->Reading())
            due = connection.stoppedAt + kStoppedConnectionLife;
        if (due && (!next || *due < *next))
            next = due;
    }
    return next;
}

void RecorderPersonality::OnDue(SimClock::time_point now)
{
    // The descriptors are copied first because Apply and Close erase entries during the walk.
    std::vector<int> fds;
    for (const auto& [fd, connection] : m_connections)
        fds.push_back(fd);
    for (const int fd : fds) {
        const auto found = m_connections.find(fd);
        if (found == m_connections.end())
            continue;
        Connection& connection = found->second;
        if (!connection.session->Reading()) {
            if (now >= connection.stoppedAt + kStoppedConnectionLife)
                Close(fd);
            continue;
        }
        if (const auto due = connection.session->NextDue(); due && *due <= now)
            Apply(connection, connection.session->OnDue(now), now);
    }
}

void RecorderPersonality::AnswerSearches()
{
    std::array<uint8_t, 2048> buffer{};
    for (int i = 0; i < kMaxSearchesPerWake; ++i) {
        const auto datagram = m_search.Receive(buffer.data(), buffer.size());
        if (!datagram)
            return;
        const auto requestId = harlan::ParseSearchRequest(std::span<const uint8_t>(buffer.data(), datagram->size));
        nlohmann::ordered_json entry;
        entry["timeMs"] = WallClockMillis();
        entry["personality"] = "recorder";
        // Every datagram is logged, including ones that are not searches, with the count of
        // answers tried.
        entry["kind"] = requestId ? "search" : "other";
        entry["source"] = EndpointText(datagram->source);
        entry["destination"] = Ipv4ToDotted(datagram->destination.data());
        size_t answers = 0;
        if (requestId) {
            ++m_counters.searches;
            // Each recorder device that has an address gets its own answer, sent from that address
            // to the asker on the interface the request arrived on.
            for (const DeviceProfile& device : m_devices) {
                if (!device.recorder || !device.ipv4Address)
                    continue;
                harlan::SearchAnswer answer;
                answer.requestId = *requestId;
                answer.mac = device.mac;
                answer.address = *device.ipv4Address;
                answer.subnetMask = device.subnetMask;
                answer.gateway = device.gateway;
                answer.httpPort = device.httpPort;
                answer.controlPort = device.recorder->controlPort;
                answer.firmwareVersion = device.recorder->firmwareVersion;
                answer.deviceType = device.recorder->deviceType;
                answer.channels = device.recorder->channels;
                answer.name = Utf8ToGbkText(device.name).substr(0, harlan::kMaxSearchTextBytes);
                answer.model = device.recorder->model;
                answer.serial = device.recorder->serial;
                const auto bytes = harlan::EncodeSearchAnswer(answer);
                // A device whose answer cannot be encoded is skipped and not counted.
                if (!bytes)
                    continue;
                OutgoingDatagram out;
                out.destination = datagram->source;
                out.source = device.ipv4Address;
                out.interfaceIndex = datagram->interfaceIndex;
                out.bytes = *bytes;
                if (m_sender.Send(out) == 0)
                    ++m_counters.answersSent;
                else
                    ++m_counters.sendErrors;
                // answers counts every send tried, including failed ones.
                ++answers;
            }
        }
        entry["answers"] = answers;
        m_log.Write(entry);
    }
}
