/*
 * Wraps a non-blocking IPv4 TCP socket so that each step has a deadline. Connect, Send and Receive
 * all wait through WaitFor, which polls in slices of at most kWaitSliceMs so that RequestStop ends
 * any wait within one slice. Send encodes a frame and pushes it out across partial writes. Receive
 * feeds incoming bytes to m_reader and queues complete frames in m_ready, handing them out one at
 * a time, so frames decoded together in one read are kept for later calls. ReceiveWaiting drains
 * that queue, reading only what the socket already holds.
 */
#include "harlan/tcp_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "harlan/harlan_net_api.h"

namespace harlan {

namespace {

constexpr size_t kReadChunkBytes = 16 * 1024;

int64_t NowMs()
{
    // steady_clock is used so that deadlines are not moved by changes to the wall clock.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TcpStream::~TcpStream()
{
    Close();
}

void TcpStream::Close()
{
    if (m_fd >= 0) {
        // Resetting to -1 makes a second Close a no-op and lets Send and Receive see that the
        // stream is closed.
        close(m_fd);
        m_fd = -1;
    }
}

int TcpStream::WaitFor(short events, int timeoutMs)
{
    // The deadline is fixed on entry, so EINTR wakeups and slice ends only shrink what is left.
    const int64_t deadline = NowMs() + timeoutMs;
    while (!m_stop) {
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return HARLAN_ERR_TIMEOUT;
        pollfd entry{m_fd, events, 0};
        // Each poll lasts at most one slice: a 250 ms wait polls for 100, 100 and then 50 ms,
        // checking m_stop between slices.
        const int ready = poll(&entry, 1, static_cast<int>(std::min<int64_t>(left, kWaitSliceMs)));
        // On EINTR, ready is -1 and the code falls through to the next round.
        if (ready < 0 && errno != EINTR)
            return HARLAN_ERR_PROTOCOL;
        if (ready > 0) {
            if (entry.revents & events)
                return HARLAN_OK;
            // Events other than the ones asked for (error, hang-up, invalid descriptor) are
            // reported as a protocol error; Receive still tries to read after one.
            return HARLAN_ERR_PROTOCOL;
        }
    }
    // Reached only when a stop was requested.
    return HARLAN_ERR_TIMEOUT;
}

int TcpStream::Connect(const std::string& address, uint16_t port, int timeoutMs)
{
    Close();
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    // inet_pton accepts only dotted IPv4 text; port 0 is refused as well.
    if (inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1 || port == 0)
        return HARLAN_ERR_BAD_ARGUMENT;
    // The socket is non-blocking from creation, so connect returns at once with EINPROGRESS and
    // the timeout can apply.
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return HARLAN_ERR_CONNECT;
    const int on = 1;
    // TCP_NODELAY sends small frames without Nagle's delay; a failure here is ignored.
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0 && errno != EINPROGRESS) {
        Close();
        return HARLAN_ERR_CONNECT;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // The socket turns writable when the connect finishes either way; SO_ERROR tells whether it
    // succeeded, for example a refused connection leaves ECONNREFUSED.
    if (WaitFor(POLLOUT, timeoutMs) != HARLAN_OK || getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 ||
        error != 0) {
        Close();
        return HARLAN_ERR_CONNECT;
    }
    return HARLAN_OK;
}

int TcpStream::Send(FrameType type, uint32_t sequence, std::span<const uint8_t> payload, int timeoutMs)
{
    if (m_fd < 0)
        return HARLAN_ERR_PROTOCOL;
    const std::vector<uint8_t> frame = EncodeFrame(type, sequence, payload);
    size_t sent = 0;
    while (sent < frame.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE.
        const ssize_t n = send(m_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return, or EAGAIN when the send buffer is full, falls through to wait for room.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return HARLAN_ERR_PROTOCOL;
        // The limit counts from the last byte the device took.
        const int waited = WaitFor(POLLOUT, timeoutMs);
        if (waited != HARLAN_OK)
            return waited;
    }
    return HARLAN_OK;
}

bool TcpStream::ReadAvailable(int& status)
{
    // Reads go through a 16 KiB stack buffer.
    uint8_t buffer[kReadChunkBytes];
    while (true) {
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            std::vector<Frame> frames;
            // Feed returns false when the bytes break the framing; that ends the stream.
            if (!m_reader.Feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), frames)) {
                status = HARLAN_ERR_PROTOCOL;
                return false;
            }
            for (Frame& frame : frames)
                m_ready.push_back(std::move(frame));
            // One read's worth at a time keeps what is held bounded.
            if (!m_ready.empty())
                return true;
            // Bytes that completed no frame stay inside m_reader, and reading continues.
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The socket is empty for now; true with nothing queued means only that no error happened.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // A zero from recv means the peer closed; that and any other error end the stream.
        status = HARLAN_ERR_PROTOCOL;
        return false;
    }
}

bool TcpStream::ReceiveWaiting(Frame& frame, int& status)
{
    status = HARLAN_OK;
    // The socket is read only when the queue is empty and the stream is open; status carries any
    // failure back to Receive.
    if (m_ready.empty() && m_fd >= 0 && !ReadAvailable(status) && m_ready.empty())
        return false;
    if (m_ready.empty())
        return false;
    // Frames are handed out in the order they arrived.
    frame = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

int TcpStream::Receive(Frame& frame, int timeoutMs)
{
    if (m_fd < 0)
        return HARLAN_ERR_PROTOCOL;
    // Unlike Send, one deadline covers the whole call, however many rounds it takes.
    const int64_t deadline = NowMs() + timeoutMs;
    while (true) {
        int status = HARLAN_OK;
        if (ReceiveWaiting(frame, status))
            return HARLAN_OK;
        if (status != HARLAN_OK)
            return status;
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return HARLAN_ERR_TIMEOUT;
        // Only the time left before the overall deadline is waited.
        const int waited = WaitFor(POLLIN, static_cast<int>(left));
        if (waited == HARLAN_ERR_PROTOCOL) {
            // A hang-up may still leave bytes to read; the next round reads them or fails.
            if (!ReadAvailable(status) && m_ready.empty())
                return status;
            continue;
        }
        // A timeout, or a stop request, ends the receive.
        if (waited != HARLAN_OK)
            return waited;
    }
}

}  // namespace harlan
