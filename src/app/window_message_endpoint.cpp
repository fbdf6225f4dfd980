/*
 * Runs the listening side of a window's message socket. Listen opens it under the title's socket
 * path, and OnListenReadable accepts peers into m_connections, each with a frame deadline.
 * OnConnectionReadable feeds each read into that connection's frame reader and passes finished
 * frames to the handler. Drop is the single place a connection leaves m_connections, and it tells
 * the watcher before the descriptor is closed. The peer pid is visible through m_deliveringPeerPid
 * only for the length of each handler call.
 */
#include "app/window_message_endpoint.h"

#include <utility>

#include "app/window_file_names.h"

WindowMessageEndpoint::WindowMessageEndpoint(WindowMessageHandler handler, Clock& clock)
    : m_handler(std::move(handler)), m_clock(clock)
{
}

WindowMessageEndpoint::~WindowMessageEndpoint()
{
    Stop();
}

void WindowMessageEndpoint::SetConnectionWatcher(WindowConnectionWatcher watcher)
{
    m_watcher = std::move(watcher);
}

bool WindowMessageEndpoint::Listen(std::u16string_view title)
{
    // Any earlier socket and its connections are closed first, so a second Listen moves the
    // endpoint rather than keeping the old listener open.
    Stop();
    if (!IsWindowTitle(title)) {
        return false;
    }
    m_socketPath = WindowSocketPath(title);
    if (m_socketPath.empty()) {
        return false;
    }
    m_listener = ListenLocalStream(m_socketPath, kWindowMessageBacklog);
    return listening();
}

void WindowMessageEndpoint::Stop()
{
    while (!m_connections.empty()) {
        // Dropping from the back keeps erase from shifting the others, and each drop still reaches
        // the watcher.
        Drop(m_connections.size() - 1);
    }
    CloseLocalListener(m_socketPath, m_listener);
    m_socketPath.clear();
}

std::vector<int> WindowMessageEndpoint::ConnectionFds() const
{
    std::vector<int> fds;
    fds.reserve(m_connections.size());
    for (const Connection& connection : m_connections) {
        fds.push_back(connection.fd);
    }
    return fds;
}

void WindowMessageEndpoint::OnListenReadable()
{
    // Bounded, so that a flood of connections cannot hold the caller here.
    for (size_t i = 0; i < kMaxWindowMessageConnections + kWindowMessageBacklog && listening(); ++i) {
        if (!AcceptOne()) {
            return;
        }
    }
}

bool WindowMessageEndpoint::AcceptOne()
{
    const LocalAccepted accepted = AcceptLocalPeer(m_listener.fd);
    if (accepted.status == LocalAcceptStatus::Refused) {
        // A refused peer costs only a loop turn; any other status short of Accepted ends this
        // round of accepting.
        return true;
    }
    if (accepted.status != LocalAcceptStatus::Accepted) {
        return false;
    }
    // When the list is full, overdue connections are cleared first; the new one is closed at once
    // only if none were overdue.
    if (m_connections.size() >= kMaxWindowMessageConnections) {
        DropOverdue();
    }
    if (m_connections.size() >= kMaxWindowMessageConnections) {
        CloseLocalStream(accepted.fd);
        return true;
    }
    m_connections.push_back(
        Connection{accepted.fd, {}, m_clock.NowMs() + kWindowMessageFrameDeadlineMs, accepted.peerPid});
    if (m_watcher) {
        m_watcher(accepted.fd, true);
    }
    return true;
}

void WindowMessageEndpoint::OnConnectionReadable(int fd)
{
    size_t index = 0;
    while (index < m_connections.size() && m_connections[index].fd != fd) {
        ++index;
    }
    if (index == m_connections.size()) {
        return;
    }
    std::vector<uint8_t> buffer(kWindowMessageReadChunkBytes);
    const LocalRead read = ReadLocalStream(fd, buffer.data(), buffer.size());
    std::vector<WindowMessageFrame> frames;
    // Only data and would-block keep the connection; any other read status drops it.
    bool keep = read.status == LocalReadStatus::Data || read.status == LocalReadStatus::WouldBlock;
    if (read.status == LocalReadStatus::Data) {
        keep =
            m_connections[index].reader.Feed(buffer.data(), read.bytes, frames) == WindowMessageFrameReader::Status::Ok;
        if (!frames.empty()) {
            // The deadline is renewed only when a whole frame arrived, so a peer trickling a
            // partial frame still runs out of time.
            m_connections[index].deadline = m_clock.NowMs() + kWindowMessageFrameDeadlineMs;
        }
    }
    // The pid is copied before Drop erases the entry. Frames reach the handler only after the
    // drop, so a handler that re-enters the endpoint sees settled connections.
    const int32_t peerPid = m_connections[index].peerPid;
    if (!keep) {
        Drop(index);
    }
    Deliver(frames, peerPid);
}

void WindowMessageEndpoint::DropOverdue()
{
    const int64_t now = m_clock.NowMs();
    // Walks from the end so an erase never moves an entry not yet looked at.
    for (size_t index = m_connections.size(); index > 0; --index) {
        if (now > m_connections[index - 1].deadline) {
            Drop(index - 1);
        }
    }
}

void WindowMessageEndpoint::Drop(size_t index)
{
    const int fd = m_connections[index].fd;
    m_connections.erase(m_connections.begin() + static_cast<std::ptrdiff_t>(index));
    if (m_watcher) {
        m_watcher(fd, false);
    }
    CloseLocalStream(fd);
}

void WindowMessageEndpoint::Deliver(const std::vector<WindowMessageFrame>& frames, int32_t peerPid)
{
    for (const WindowMessageFrame& frame : frames) {
        if (m_handler) {
            m_deliveringPeerPid = peerPid;
            m_handler(frame.code, frame.senderTitle, frame.payload);
            m_deliveringPeerPid = 0;
        }
    }
}
