#pragma once
// A TCP server on a loopback address that plays a scripted reply to every connection:
// replies in pieces, never-closing connections, missing lengths, oversized bodies. It
// stops by itself when destroyed, closing whatever is still open.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class RawConnection {
public:
    RawConnection(int fd, const std::atomic<bool>& stopping) : m_fd(fd), m_stopping(stopping) {}
    // Reads up to the blank line ending the request head (bounded).
    std::string ReadRequestHead();
    bool Send(std::string_view bytes);
    // Reads up to total bytes of body, piece bytes at a time with pauseMs between pieces, from
    // a small receive buffer: a slow link seen from the sender. Gives up after 5 s without a
    // byte. Returns the bytes read.
    size_t ReadPaced(size_t total, size_t piece, int pauseMs);
    // Waits, ending early when the server stops.
    void Pause(int ms);
    // Keeps the connection open until the client closes it, the server stops or maxMs.
    void HoldOpen(int maxMs);

private:
    const int m_fd;
    const std::atomic<bool>& m_stopping;
};

class RawServer {
public:
    using Script = std::function<void(RawConnection&)>;
    // loopback: "127.0.0.1" or "::1".
    explicit RawServer(Script script, const char* loopback = "127.0.0.1");
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    uint16_t Port() const { return m_port; }
    std::vector<std::string> Requests() const;
    int Connections() const { return m_connections.load(); }

private:
    void AcceptLoop();
    void Serve(int fd);

    Script m_script;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::vector<int> m_openFds;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

// A complete reply with a Content-Length, kept open afterwards.
std::string ReplyWithLength(std::string_view statusLine, std::string_view body, std::string_view extraHeaders = "");
