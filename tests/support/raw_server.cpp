/*
 * A TCP server on a loopback address that hands each connection to a test script. An acceptor
 * thread polls the listening socket and starts one thread per connection. Each of those threads
 * reads and records the request head, runs the script on a RawConnection, then shuts down and
 * closes the socket. Every loop runs in short poll slices and checks the shared stopping flag, so
 * the destructor can end all threads promptly.
 */
#include "support/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace {

constexpr size_t kMaxRequestHead = 64 * 1024;
constexpr int kSliceMs = 10;
constexpr int kAcceptSliceMs = 20;

}  // namespace

std::string RawConnection::ReadRequestHead()
{
    std::string head;
    char buffer[4096];
    // Stops at the blank line that ends the head, after 300 slices (about 3 s when idle), once 64
    // KiB is passed, or when the peer closes. Bytes read past the head stay in the result.
    for (int slices = 0; slices < 300 && !m_stopping && head.size() < kMaxRequestHead; ++slices) {
        if (head.find("\r\n\r\n") != std::string::npos)
            break;
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, kSliceMs) <= 0)
            continue;
        const ssize_t got = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        head.append(buffer, static_cast<size_t>(got));
    }
    return head;
}

size_t RawConnection::ReadPaced(size_t total, size_t piece, int pauseMs)
{
    // Shrinking the receive buffer to 16 KiB makes unread data back up to the sender, so the
    // pauses throttle it.
    const int small = 16 * 1024;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string buffer(piece, '\0');
    size_t read = 0;
    // idle counts the empty polls since the last read. 500 in a row, about 5 s, end the read
    // early, and the return value tells how much arrived.
    for (int idle = 0; read < total && !m_stopping && idle < 500;) {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, kSliceMs) <= 0) {
            ++idle;
            continue;
        }
        const ssize_t got = ::recv(m_fd, buffer.data(), std::min(piece, total - read), 0);
        if (got <= 0)
            break;
        idle = 0;
        read += static_cast<size_t>(got);
        Pause(pauseMs);
    }
    return read;
}

bool RawConnection::Send(std::string_view bytes)
{
    size_t sent = 0;
    for (int slices = 0; sent < bytes.size() && !m_stopping && slices < 3000; ++slices) {
        pollfd entry{m_fd, POLLOUT, 0};
        if (::poll(&entry, 1, kSliceMs) <= 0)
            continue;
        // Non-blocking. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and a
        // would-block result retries on the next slice, for up to 3000 slices.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (n > 0)
            sent += static_cast<size_t>(n);
    }
    return sent == bytes.size();
}

void RawConnection::Pause(int ms)
{
    // Sleeps in whole 10 ms slices, so 25 ms becomes 30, and returns early once stopping is set.
    for (int waited = 0; waited < ms && !m_stopping; waited += kSliceMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
}

void RawConnection::HoldOpen(int maxMs)
{
    char buffer[4096];
    for (int waited = 0; waited < maxMs && !m_stopping; waited += kSliceMs) {
        pollfd entry{m_fd, POLLIN, 0};
        if (::poll(&entry, 1, kSliceMs) > 0 && ::recv(m_fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

RawServer::RawServer(Script script, const char* loopback) : m_script(std::move(script))
{
    const bool v6 = std::strchr(loopback, ':') != nullptr;
    m_listenFd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("socket");
    // The zeroed storage leaves port 0, so bind takes any free port, which getsockname then
    // reports.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
        address->sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, loopback, &address->sin6_addr);
        length = sizeof *address;
    } else {
        auto* address = reinterpret_cast<sockaddr_in*>(&storage);
        address->sin_family = AF_INET;
        ::inet_pton(AF_INET, loopback, &address->sin_addr);
        length = sizeof *address;
    }
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(m_listenFd, 16) != 0)
        throw std::runtime_error("bind");
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&storage), &length);
    m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

RawServer::~RawServer()
{
    // The acceptor is joined first so no thread is added after this. Shutting down the open
    // sockets then ends their pending reads at once.
    m_stopping = true;
    m_acceptor.join();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& thread : m_threads)
        thread.join();
    ::close(m_listenFd);
}

std::vector<std::string> RawServer::Requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

void RawServer::AcceptLoop()
{
    while (!m_stopping) {
        pollfd entry{m_listenFd, POLLIN, 0};
        if (::poll(&entry, 1, kAcceptSliceMs) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        std::lock_guard<std::mutex> guard(m_lock);
        m_openFds.push_back(fd);
        m_threads.emplace_back([this, fd] { Serve(fd); });
    }
}

void RawServer::Serve(int fd)
{
    RawConnection connection(fd, m_stopping);
    {
        // The head is recorded before the script runs, so Requests shows it even when the script
        // ends the connection early.
        const std::string head = connection.ReadRequestHead();
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(head);
    }
    m_script(connection);
    ::shutdown(fd, SHUT_RDWR);
    // The fd leaves the list under the lock before it is closed, so the destructor never shuts
    // down a number the system has already reused.
    std::lock_guard<std::mutex> guard(m_lock);
    std::erase(m_openFds, fd);
    ::close(fd);
}

// Builds a response whose Content-Length matches the body; extraHeaders must supply its own CRLF
// endings. For example, status line HTTP/1.1 200 OK, body hi and no extras give that line, CRLF,
// Content-Length: 2, CRLF, CRLF, hi.
std::string ReplyWithLength(std::string_view statusLine, std::string_view body, std::string_view extraHeaders)
{
    return std::string(statusLine) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           std::string(extraHeaders) + "\r\n" + std::string(body);
}
