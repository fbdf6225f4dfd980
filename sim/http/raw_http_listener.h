#pragma once
// The accept loop of a device's hand-written HTTP ports, plain or TLS. One thread accepts;
// each connection has a thread of its own, at most kMaxRawConnections at a time, and is
// handed to the handler (the device's server, device_exchange). Stop() ends them all within
// a poll step.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/http/device_connection.h"

constexpr size_t kMaxRawConnections = 32;
constexpr int kTlsHandshakeTimeoutMs = 5000;

struct RawConnectionInfo {
    std::string source;  // address:port of the client
    std::string local;   // address:port it came to
    // The context of a TLS port: the handler runs the handshake itself, after deciding
    // whether to take the connection at all. Null on a plain port.
    TlsContext* tls = nullptr;
};

class RawHttpListener {
public:
    // stop: set when the listener stops; long waits of the handler watch it.
    using Handler = std::function<void(DeviceConnection&, const RawConnectionInfo&, const std::atomic<bool>& stop)>;

    // tls: the context of a TLS port; null for a plain one.
    RawHttpListener(Handler handler, std::shared_ptr<TlsContext> tls = nullptr);
    ~RawHttpListener();
    RawHttpListener(const RawHttpListener&) = delete;
    RawHttpListener& operator=(const RawHttpListener&) = delete;

    bool Open(const std::string& address, uint16_t port, std::string& error);
    uint16_t Port() const { return m_port; }  // the bound port (useful after port 0)
    void Start();
    void Stop();

private:
    void AcceptLoop();
    void Serve(int fd, RawConnectionInfo info);
    void ReapFinished();

    Handler m_handler;
    std::shared_ptr<TlsContext> m_tls;
    int m_listenFd = -1;
    std::string m_address;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_active{0};
    std::thread m_acceptThread;
    std::mutex m_lock;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Connection> m_connections;
};
