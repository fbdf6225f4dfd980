#pragma once
// A hand-written HTTP listener for the replies cpp-httplib will not give: a reply in
// pieces with pauses, one without Content-Length, one that never ends, a connection that
// stays open. One thread accepts; each connection has a thread of its own, at most
// kMaxRawConnections at a time. Stop() ends them all within a poll step.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/http_endpoint_reply.h"

constexpr size_t kMaxRawConnections = 32;
constexpr size_t kMaxRawRequestHead = 16 * 1024;
constexpr int kRawRequestTimeoutMs = 5000;
// A reply that never ends still stops here, so that a forgotten client does not run forever.
constexpr uint64_t kMaxEndlessBytes = 1ull << 30;
constexpr int kMaxHoldOpenSeconds = 600;

struct RawRequest {
    std::string source;  // address:port
    std::string method;
    std::string path;  // without the query
    std::string authorization;
};

struct RawReply {
    PlannedReply reply;
    EndpointScenario shape;  // the transport knobs: delays, pieces, framing, endless, hold open
};

class RawHttpListener {
public:
    using Handler = std::function<RawReply(const RawRequest&)>;

    explicit RawHttpListener(Handler handler);
    ~RawHttpListener();
    RawHttpListener(const RawHttpListener&) = delete;
    RawHttpListener& operator=(const RawHttpListener&) = delete;

    bool Open(const std::string& address, uint16_t port, std::string& error);
    void Start();
    void Stop();

private:
    void AcceptLoop();
    void Serve(int fd, std::string source);
    bool SendReply(int fd, const RawReply& reply);
    bool SendAll(int fd, const char* data, size_t size);
    bool Pause(uint32_t ms);
    void HoldOpen(int fd);

    Handler m_handler;
    int m_listenFd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_active{0};
    std::thread m_acceptThread;
    std::mutex m_lock;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void ReapFinished();

    std::list<Connection> m_connections;
};
