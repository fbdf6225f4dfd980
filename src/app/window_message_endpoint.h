#pragma once
// Where a window takes its messages: a local socket named after its title in the private
// runtime folder, with a frame reader per connection. It does no waiting of its own: whoever
// runs it (a Qt socket notifier, a poll loop) watches ListenFd() and ConnectionFds() and calls
// the matching On...Readable when one of them is readable.
//
// Limits: at most kMaxWindowMessageConnections connections at a time (more are closed as soon
// as they are accepted); a connection whose frames break the frame limits is dropped, and so is
// one that has not brought a whole frame within kWindowMessageFrameDeadlineMs of being accepted
// (or of its last frame), so idle connections cannot keep a window from hearing its close
// request.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_message_frame.h"
#include "platform/clock.h"
#include "platform/local_stream.h"

constexpr size_t kMaxWindowMessageConnections = 16;
constexpr int kWindowMessageBacklog = 16;
// Bytes taken from one connection per readable call; a longer frame is completed on later calls.
constexpr size_t kWindowMessageReadChunkBytes = 16 * 1024;
// Senders write a whole frame at once within their own limit (window_message_send.h); twice
// that is ample.
constexpr int64_t kWindowMessageFrameDeadlineMs = 2000;

using WindowMessageHandler =
    std::function<void(uint32_t code, const std::u16string& senderTitle, const std::vector<uint8_t>& payload)>;
// Told about every connection right after it is accepted (opened true) and right before its
// descriptor is closed (opened false), so a watcher on the descriptor can come and go with it.
using WindowConnectionWatcher = std::function<void(int fd, bool opened)>;

class WindowMessageEndpoint {
public:
    explicit WindowMessageEndpoint(WindowMessageHandler handler, Clock& clock = SystemClock());
    ~WindowMessageEndpoint();
    WindowMessageEndpoint(const WindowMessageEndpoint&) = delete;
    WindowMessageEndpoint& operator=(const WindowMessageEndpoint&) = delete;

    void SetConnectionWatcher(WindowConnectionWatcher watcher);

    // False when the title is not a window title, there is no usable runtime folder, or another
    // window of the same title listens already.
    bool Listen(std::u16string_view title);
    // Closes every connection and the listener and removes the socket file.
    void Stop();
    bool listening() const { return m_listener.fd >= 0; }

    int ListenFd() const { return m_listener.fd; }
    std::vector<int> ConnectionFds() const;

    // Accepts the connections that wait, a bounded number per call; those beyond the
    // connection limit are closed at once, after overdue ones have made room.
    void OnListenReadable();
    // Drops the connections past their frame deadline. Accepting does this by itself; an owner
    // may call it from a timer to let idle connections go sooner.
    void DropOverdue();
    // Reads what has arrived on the connection and hands each whole frame to the handler, after
    // the endpoint's own bookkeeping is done, so the handler may call back into the endpoint
    // (but must not destroy it).
    void OnConnectionReadable(int fd);
    // While the handler runs: the process id of the frame's sender, as the kernel gave it when
    // the sender connected (its title is only what it says of itself); 0 otherwise.
    int32_t DeliveringPeerPid() const { return m_deliveringPeerPid; }

private:
    struct Connection {
        int fd = -1;
        WindowMessageFrameReader reader;
        int64_t deadline = 0;  // on m_clock: when it must have brought a whole frame
        int32_t peerPid = 0;
    };

    bool AcceptOne();
    void Drop(size_t index);
    void Deliver(const std::vector<WindowMessageFrame>& frames, int32_t peerPid);

    WindowMessageHandler m_handler;
    Clock& m_clock;
    WindowConnectionWatcher m_watcher;
    std::string m_socketPath;
    LocalListener m_listener;
    std::vector<Connection> m_connections;
    int32_t m_deliveringPeerPid = 0;
};
