#pragma once
// The worker that alone reads a request's socket while the caller waits, and the caller's
// handle on it.
//
// The worker shares its context through a shared pointer. The caller's reply buffer is
// written only under the context's lock and only while the caller has not taken it back,
// so a caller that stops waiting for a slow worker can go on at once: the abandoned worker
// ends on its own and touches nothing of the caller's.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "comm/grow_buffer.h"
#include "comm/live_marker.h"
#include "platform/clock.h"
#include "platform/tcp_socket.h"

constexpr size_t kReceiveChunkBytes = 32 * 1024;
constexpr int kReceiverWaitMs = 50;
// Failed socket waits in a row after which the worker gives up.
constexpr int kMaxFailedWaits = 12;
constexpr int kWouldBlockReadPauseMs = 10;

// Which socket events the worker acts on; none until the caller registers them.
enum ReceiverWatch : int { kWatchConnect = 1, kWatchRead = 2, kWatchClose = 4 };

struct ReceiverContext {
    ReceiverContext(Clock& clockIn, std::shared_ptr<TcpSocket> socketIn, GrowBuffer* replyIn, bool parseHttpIn,
                    bool pumpIn)
        : clock(clockIn), socket(std::move(socketIn)), parseHttp(parseHttpIn), pump(pumpIn), reply(replyIn)
    {
    }

    std::atomic<uint32_t> magic{kLiveMarker};
    std::atomic<int> running{0};
    std::atomic<int> finished{0};
    std::atomic<int> watching{0};
    std::atomic<int> connected{0};
    std::atomic<int> closed{0};
    std::atomic<int> lastError{0};  // OS error number; "would block" is never recorded
    std::atomic<int> replyFull{0};

    Clock& clock;  // outlives the worker (process-wide clocks do)
    const std::shared_ptr<TcpSocket> socket;
    const bool parseHttp;
    const bool pump;
    // The caller's stop; read on the caller's side only, the worker never sees it.
    std::stop_token stop;

    std::mutex replyLock;
    GrowBuffer* reply;  // null once the caller has taken it back
};

// The worker's body: reads until the reply is complete, the peer closes, an error, or the
// caller stops it.
void ReplyReceiver(std::shared_ptr<ReceiverContext> context);

// The caller's side: starts the worker and, whatever happens, stops it and takes the reply
// buffer back before the caller returns.
class ReceiverRun {
public:
    explicit ReceiverRun(std::shared_ptr<ReceiverContext> context) : m_context(std::move(context)) {}
    ~ReceiverRun();
    ReceiverRun(const ReceiverRun&) = delete;
    ReceiverRun& operator=(const ReceiverRun&) = delete;

    bool Start();
    // Waits in steps until the worker runs (or has already ended); false when it never did.
    bool WaitRunning(int steps, int64_t stepMs);
    // Tells the worker to stop, wakes it through the socket, waits up to steps × stepMs for
    // it to end, then takes the reply buffer back. Returns whether it ended in time.
    bool Finish(int steps, int64_t stepMs);

private:
    std::shared_ptr<ReceiverContext> m_context;
    std::thread m_thread;
    bool m_finished = false;
};
