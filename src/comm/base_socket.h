#pragma once
// A TCP client with one worker thread: it connects, sends the prepared request text as
// soon as the connection is up and hands every chunk it receives to OnReceive.
//
// The worker shares only a small state block with the object. It calls back into the
// object under that block's lock, and a worker that outlives its grace period is cut off
// from the object under the same lock, so the object can be destroyed at any time.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "comm/live_marker.h"
#include "platform/clock.h"
#include "platform/tcp_socket.h"

constexpr int kBaseReceiveChunk = 128 * 1024;
constexpr int kWorkerConnectTimeoutMs = 15000;
// A connect still pending after its time-out is given this long before the send.
constexpr int64_t kPendingPrivateConnectMs = 300;
constexpr int64_t kPendingOtherConnectMs = 1000;
constexpr int kMaxReadFailures = 5;
constexpr int kWorkerStartSteps = 80;
constexpr int kWorkerStopSteps = 120;
constexpr int64_t kWorkerStepMs = 50;

class CBaseSocket {
public:
    explicit CBaseSocket(Clock& clock = SystemClock());
    virtual ~CBaseSocket();
    CBaseSocket(const CBaseSocket&) = delete;
    CBaseSocket& operator=(const CBaseSocket&) = delete;

    // (Re)connects with a new worker; the request text is sent once connected.
    void Open(const char* host, int port);
    // The host's numeric address text, resolved on first use; the host text itself when it
    // does not resolve.
    const char* HostAddressText();

    // True once no worker is active: it ended on its own, was stopped, or never started.
    bool WorkerFinished() const;

protected:
    virtual void OnIdle() {}
    // bytes holds length bytes followed by a NUL.
    virtual void OnReceive(const char* bytes, int32_t length);

    // Tells the worker to stop, waits out its grace period and then leaves it behind.
    void StopWorker();
    void SetRequestText(const std::string& text);

    Clock& m_clock;
    std::atomic<uint32_t> m_magic{kLiveMarker};
    int m_waitSliceMs = 100;
    int m_timeoutMs = 5000;
    int m_sendOnConnect = 1;
    int m_receiveChunk = kBaseReceiveChunk;
    std::atomic<int> m_replyComplete{0};

private:
    struct Worker;
    static void RunWorker(std::stop_token stop, std::shared_ptr<Worker> worker);
    static void ReadLoop(Worker& worker, char* buffer, const std::stop_token& stop);
    void OnConnected(TcpSocket& socket);

    std::atomic<int> m_finished{1};
    std::string m_requestText;
    int m_requestPending = 0;
    char m_host[260] = {};
    char m_hostAddress[260] = {};
    ResolvedAddress m_address;
    int m_resolved = 0;
    int m_port = 0;
    std::shared_ptr<Worker> m_worker;
    std::jthread m_thread;
};
