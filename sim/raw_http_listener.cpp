/*
 * Serves one HTTP request per TCP connection with a scripted reply shape: delays, bytes sent in
 * pieces, an endless body or a socket held open. Open binds and listens and must come before
 * Start, which runs AcceptLoop on its own thread. Each accepted connection gets a thread running
 * Serve, which reads the request head, hands the method, path and Authorization to the handler and
 * sends the reply. Every loop waits in kPollStepMs steps and checks m_stop, so Stop can set it and
 * then join the accept thread and the connection threads.
 */
#include "sim/raw_http_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr int kPollStepMs = 100;
constexpr size_t kDefaultEndlessPiece = 4096;

std::string HeaderValue(const std::string& head, const char* name)
{
    // Requiring the CRLF before the name skips the request line. Case is ignored and leading
    // spaces are dropped, so "\r\nauthorization:  Basic x" gives "Basic x"; a missing header gives
    // an empty string.
    const std::string wanted = std::string("\r\n") + name + ":";
    const auto it = std::search(head.begin(), head.end(), wanted.begin(), wanted.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    if (it == head.end())
        return "";
    size_t start = static_cast<size_t>(it - head.begin()) + wanted.size();
    const size_t end = head.find("\r\n", start);
    while (start < end && head[start] == ' ')
        ++start;
    return head.substr(start, end - start);
}

std::string SourceText(const sockaddr_in& peer)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}

}  // namespace

RawHttpListener::RawHttpListener(Handler handler) : m_handler(std::move(handler))
{
}

RawHttpListener::~RawHttpListener()
{
    // Stop comes first because the accept thread still polls m_listenFd.
    Stop();
    if (m_listenFd >= 0)
        close(m_listenFd);
}

bool RawHttpListener::Open(const std::string& address, uint16_t port, std::string& error)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return false;
    }
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // SO_REUSEADDR lets a restart bind the port while old connections linger in TIME_WAIT. If a
    // later step fails, the descriptor stays in m_listenFd for the destructor to close.
    if (m_listenFd < 0 || setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(m_listenFd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || listen(m_listenFd, 16) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void RawHttpListener::Start()
{
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

void RawHttpListener::Stop()
{
    // Joining the accept thread first means no connection is added while the list is being joined.
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::lock_guard<std::mutex> guard(m_lock);
    for (Connection& c : m_connections)
        c.thread.join();
    m_connections.clear();
}

void RawHttpListener::AcceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        // The timeout lets the loop see m_stop at least once every kPollStepMs.
        if (poll(&p, 1, kPollStepMs) <= 0)
            continue;
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Past kMaxRawConnections live connections, a new one is closed at once with no reply.
        if (m_active >= kMaxRawConnections) {
            close(fd);
            continue;
        }
        // Joining finished threads here keeps m_connections from growing with every connection
        // served.
        ReapFinished();
        ++m_active;
        // The flag is shared with the thread so ReapFinished can tell which threads are done
        // without blocking.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard<std::mutex> guard(m_lock);
        m_connections.push_back({std::thread([this, fd, done, source = SourceText(peer)] {
                                     Serve(fd, source);
                                     *done = true;
                                 }),
                                 done});
    }
}

void RawHttpListener::ReapFinished()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (*it->done) {
            // The thread set done as its last step, so this join returns promptly.
            it->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

void RawHttpListener::Serve(int fd, std::string source)
{
    std::string head;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRawRequestTimeoutMs);
    // Reading stops at the blank line that ends the head, at kMaxRawRequestHead bytes, at
    // kRawRequestTimeoutMs, or when the peer closes or fails; a body is never read.
    while (!m_stop && head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxRawRequestHead &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kPollStepMs) <= 0)
            continue;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        head.append(buffer, static_cast<size_t>(n));
    }
    const size_t lineEnd = head.find("\r\n");
    // Only a complete head is answered; a truncated or timed-out one is just closed.
    if (!m_stop && head.find("\r\n\r\n") != std::string::npos && lineEnd != std::string::npos) {
        RawRequest request;
        request.source = std::move(source);
        const std::string line = head.substr(0, lineEnd);
        const size_t space = line.find(' ');
        request.method = line.substr(0, space);
        const size_t pathEnd = space == std::string::npos ? space : line.find(' ', space + 1);
        // For "GET /onvif/x?y=1 HTTP/1.1" the method is "GET" and the path "/onvif/x"; a line with
        // no space gives the whole line as the method and an empty path.
        request.path = space == std::string::npos ? "" : line.substr(space + 1, pathEnd - space - 1);
        request.path = request.path.substr(0, request.path.find('?'));
        request.authorization = HeaderValue(head, "Authorization");
        const RawReply reply = m_handler(request);
        if (SendReply(fd, reply) && reply.shape.neverClose)
            HoldOpen(fd);
    }
    // Every path through Serve ends here, which balances the increment made in AcceptLoop.
    shutdown(fd, SHUT_RDWR);
    close(fd);
    --m_active;
}

bool RawHttpListener::Pause(uint32_t ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Sleeps in steps of at most kPollStepMs so that Stop cuts a long delay short; false means the
    // simulator is stopping.
    while (!m_stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(kPollStepMs), until - std::chrono::steady_clock::now()));
    return !m_stop;
}

bool RawHttpListener::SendAll(int fd, const char* data, size_t size)
{
    while (size > 0 && !m_stop) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, kPollStepMs) <= 0)
            continue;
        if (p.revents & (POLLERR | POLLHUP))
            return false;
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; EAGAIN and EINTR
        // retry after the next poll.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return size == 0;
}

bool RawHttpListener::SendReply(int fd, const RawReply& r)
{
    const EndpointScenario& shape = r.shape;
    if (!Pause(shape.delayMs))
        return false;
    // ReplyHead gets contentLength only when the body is not endless.
    const std::string bytes = ReplyHead(r.reply, shape.contentLength && !shape.endless) + r.reply.body;
    const size_t piece = shape.pieceBytes != 0 ? shape.pieceBytes : bytes.size();
    // With 10000 bytes and pieceBytes 4096 this sends 4096, 4096 and 1808, pausing pieceDelayMs
    // before the second and third; pieceBytes 0 sends everything in one piece.
    for (size_t at = 0; at < bytes.size(); at += piece) {
        if (at != 0 && !Pause(shape.pieceDelayMs))
            return false;
        if (!SendAll(fd, bytes.data() + at, std::min(piece, bytes.size() - at)))
            return false;
    }
    if (!shape.endless)
        return true;
    const std::string more = FillerBody(shape.pieceBytes != 0 ? shape.pieceBytes : kDefaultEndlessPiece);
    // Pieces go out until their running total reaches or passes kMaxEndlessBytes.
    for (uint64_t sent = 0; sent < kMaxEndlessBytes; sent += more.size()) {
        if (!Pause(shape.pieceDelayMs) || !SendAll(fd, more.data(), more.size()))
            return false;
    }
    return true;
}

// Until the client closes (or sends more than we care to read), or the simulator stops.
void RawHttpListener::HoldOpen(int fd)
{
    char buffer[4096];
    // While the client stays silent the step count bounds the wait at about kMaxHoldOpenSeconds;
    // bytes that arrive are read and dropped and use up steps faster.
    for (int step = 0; !m_stop && step < kMaxHoldOpenSeconds * 1000 / kPollStepMs; ++step) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kPollStepMs) <= 0)
            continue;
        if (recv(fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}
