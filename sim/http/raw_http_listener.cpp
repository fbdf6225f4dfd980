/*
 * Listens on an IPv4 address and runs one thread per accepted connection. Open binds and records
 * the actual port, and Start launches AcceptLoop. AcceptLoop polls so it notices m_stop, caps live
 * connections through m_active, and tracks each thread with a done flag that ReapFinished uses to
 * join finished ones. Stop joins the accept thread first, then every connection thread; the
 * handlers watch the same stop flag.
 */
#include "sim/http/raw_http_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int kPollStepMs = 100;

std::string SourceText(const sockaddr_in& peer)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
}

}  // namespace

RawHttpListener::RawHttpListener(Handler handler, std::shared_ptr<TlsContext> tls)
    : m_handler(std::move(handler)), m_tls(std::move(tls))
{
}

RawHttpListener::~RawHttpListener()
{
    Stop();
    // Stop has joined every thread before the listening socket is closed.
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
    // Open must come before Start. If a step below fails, the descriptor stays in m_listenFd for
    // the destructor to close.
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (m_listenFd < 0 || setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(m_listenFd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || listen(m_listenFd, 64) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    socklen_t size = sizeof local;
    // With port 0 the kernel picks a port, which is read back here.
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&local), &size);
    m_address = address;
    m_port = ntohs(local.sin_port);
    return true;
}

void RawHttpListener::Start()
{
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

void RawHttpListener::Stop()
{
    m_stop = true;
    // The accept thread is joined first, so no new connection is added while the others are being
    // joined.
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
        // The 100 ms poll bounds how long Stop waits for this loop to exit.
        if (poll(&p, 1, kPollStepMs) <= 0)
            continue;
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        // Joins finished threads so the list holds only live ones.
        ReapFinished();
        // m_active drops only when Serve returns, so a connection over the cap is accepted and
        // closed at once.
        if (m_active >= kMaxRawConnections) {
            close(fd);
            continue;
        }
        // Small writes (a reply split on purpose) must leave as they were written.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ++m_active;
        // The flag is shared by the thread and its list entry, so neither depends on the other's
        // lifetime.
        auto done = std::make_shared<std::atomic<bool>>(false);
        RawConnectionInfo info{SourceText(peer), m_address + ":" + std::to_string(m_port), m_tls.get()};
        std::lock_guard<std::mutex> guard(m_lock);
        m_connections.push_back({std::thread([this, fd, done, info] {
                                     Serve(fd, info);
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
            it->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
}

void RawHttpListener::Serve(int fd, RawConnectionInfo info)
{
    {
        DeviceConnection connection(fd, m_stop);
        m_handler(connection, info, m_stop);
    }
    // The connection object is destroyed before the slot is released.
    --m_active;
}
