/*
 * Implements the local stream sockets over Unix-domain sockets. MakeAddress builds every address.
 * ListenLocalStream binds through BindReplacingStale, which probes an existing file with a
 * non-blocking connect before deleting it, then records the file's device and inode for
 * CloseLocalListener. Accepting, looking up a listener and sending all check the peer's
 * credentials with SO_PEERCRED against the effective user id. Only the sending socket blocks, and
 * a send timeout bounds it.
 */
#include "platform/local_stream.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// kMaxLocalSocketPathBytes plus the terminating zero exactly fills sun_path.
static_assert(sizeof(sockaddr_un{}.sun_path) == kMaxLocalSocketPathBytes + 1);

// A send interrupted by signals over and over is given up rather than retried for ever.
constexpr int kMaxInterruptedCalls = 16;

enum class ProbeResult { Listening, NobodyListens, NoFile, Unknown };

bool MakeAddress(const std::string& path, sockaddr_un* address, socklen_t* length)
{
    // An embedded zero byte would end the path early in the kernel's view, so such paths are
    // refused.
    if (path.empty() || path.size() > kMaxLocalSocketPathBytes || path.find('\0') != std::string::npos) {
        return false;
    }
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    // The address was zeroed first, so the byte after the copied path is already the terminator.
    // The length counts that byte: a 6-byte path gives offsetof(sun_path) + 7.
    std::memcpy(address->sun_path, path.data(), path.size());
    *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

const sockaddr* AsSocketAddress(const sockaddr_un* address)
{
    return reinterpret_cast<const sockaddr*>(address);
}

// The peer's process when it runs under our user id: for an accepted connection the process
// that connected, for a connected one the process that listens.
bool PeerIsOurUser(int fd, int32_t* pid = nullptr)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    // A peer whose credentials cannot be read counts as not ours, so callers refuse it. The pid is
    // written before the uid comparison, but callers use it only when that comparison holds.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials)) {
        return false;
    }
    if (pid != nullptr) {
        *pid = credentials.pid;
    }
    return credentials.uid == geteuid();
}

// Connecting without waiting tells a live endpoint (accepted or queued) from a file whose
// program has gone.
ProbeResult ProbeListener(const sockaddr_un& address, socklen_t length)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return ProbeResult::Unknown;
    }
    ProbeResult result = ProbeResult::Unknown;
    // EAGAIN means the listener's queue is full, and EINPROGRESS that the connection is pending;
    // both still show a live endpoint. ECONNREFUSED means the file exists with nobody accepting.
    // Any other error is Unknown, so the caller fails rather than deleting the file.
    if (connect(fd, AsSocketAddress(&address), length) == 0 || errno == EAGAIN || errno == EINPROGRESS) {
        result = ProbeResult::Listening;
    } else if (errno == ECONNREFUSED) {
        result = ProbeResult::NobodyListens;
    } else if (errno == ENOENT) {
        result = ProbeResult::NoFile;
    }
    close(fd);
    return result;
}

bool RemoveStaleSocketFile(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT;
    }
    // Only a socket file owned by our effective user is removed. A regular file or another user's
    // socket at the path makes listening fail instead. A file that vanished in the meantime counts
    // as removed.
    if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid()) {
        return false;
    }
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

// The first bind finds a file already there; it is taken over only when nobody listens on it.
LocalListenStatus BindReplacingStale(int fd, const std::string& path, const sockaddr_un& address, socklen_t length)
{
    if (bind(fd, AsSocketAddress(&address), length) == 0) {
        return LocalListenStatus::Listening;
    }
    if (errno != EADDRINUSE) {
        return LocalListenStatus::Failed;
    }
    switch (ProbeListener(address, length)) {
    case ProbeResult::Listening:
        return LocalListenStatus::InUse;
    case ProbeResult::NobodyListens:
        if (!RemoveStaleSocketFile(path)) {
            return LocalListenStatus::Failed;
        }
        break;
    // The file disappeared between the failed bind and the probe, so binding again may now
    // succeed.
    case ProbeResult::NoFile:
        break;
    case ProbeResult::Unknown:
        return LocalListenStatus::Failed;
    }
    if (bind(fd, AsSocketAddress(&address), length) == 0) {
        return LocalListenStatus::Listening;
    }
    // A second EADDRINUSE means another process bound the path between the removal and this bind.
    return errno == EADDRINUSE ? LocalListenStatus::InUse : LocalListenStatus::Failed;
}

bool SetSendTimeout(int fd, int timeoutMs)
{
    timeval limit{};
    // For example, 2500 ms becomes 2 s and 500000 µs. A zero timeoutMs gives a zero timeval, which
    // means no timeout at all.
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_usec = static_cast<suseconds_t>(timeoutMs % 1000) * 1000;
    return setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit)) == 0;
}

LocalSendStatus ConnectForSend(int fd, const sockaddr_un& address, socklen_t length)
{
    for (int attempt = 0; attempt < kMaxInterruptedCalls; ++attempt) {
        if (connect(fd, AsSocketAddress(&address), length) == 0) {
            // The peer check runs as soon as the socket connects, so a listener of another user
            // gets Failed before any byte is written.
            return PeerIsOurUser(fd) ? LocalSendStatus::Sent : LocalSendStatus::Failed;
        }
        if (errno == ENOENT || errno == ECONNREFUSED) {
            return LocalSendStatus::NoListener;
        }
        if (errno != EINTR) {
            return LocalSendStatus::Failed;
        }
    }
    return LocalSendStatus::Failed;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t length)
{
    size_t written = 0;
    int interrupted = 0;
    while (written < length) {
        // MSG_NOSIGNAL turns a peer that has closed into an EPIPE error instead of a SIGPIPE. A
        // zero return, a timeout or another error ends the write with false. The interrupt count
        // covers the whole write and is not reset after progress.
        const ssize_t n = send(fd, bytes + written, length - written, MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR && ++interrupted < kMaxInterruptedCalls) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

LocalListener ListenLocalStream(const std::string& path, int backlog)
{
    LocalListener listener;
    sockaddr_un address{};
    socklen_t length = 0;
    if (!MakeAddress(path, &address, &length)) {
        return listener;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return listener;
    }
    listener.status = BindReplacingStale(fd, path, address, length);
    // Right after binding, the file's device and inode are read so that CloseLocalListener can
    // tell this file from one a later listener puts at the same path.
    struct stat info {};
    if (listener.status == LocalListenStatus::Listening &&
        (listen(fd, backlog) != 0 || lstat(path.c_str(), &info) != 0)) {
        listener.status = LocalListenStatus::Failed;
    }
    if (listener.status != LocalListenStatus::Listening) {
        close(fd);
        return listener;
    }
    listener.fd = fd;
    listener.device = static_cast<uint64_t>(info.st_dev);
    listener.inode = static_cast<uint64_t>(info.st_ino);
    return listener;
}

void CloseLocalListener(const std::string& path, LocalListener& listener)
{
    if (listener.fd < 0) {
        return;
    }
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && static_cast<uint64_t>(info.st_dev) == listener.device &&
        static_cast<uint64_t>(info.st_ino) == listener.inode) {
        // Unlinked only when the path still names the file this listener bound; a replacement is
        // left for its owner.
        unlink(path.c_str());
    }
    close(listener.fd);
    // Resetting fd to -1 makes a second close return early.
    listener = LocalListener{};
}

LocalAccepted AcceptLocalPeer(int listenFd)
{
    const int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return {LocalAcceptStatus::NoneWaiting, -1};
        }
        // Reported as Refused, a connection that went away, rather than as a failure of the
        // listener.
        if (errno == EINTR || errno == ECONNABORTED) {
            return {LocalAcceptStatus::Refused, -1};
        }
        return {LocalAcceptStatus::Failed, -1};
    }
    int32_t pid = 0;
    if (!PeerIsOurUser(fd, &pid)) {
        close(fd);
        return {LocalAcceptStatus::Refused, -1};
    }
    return {LocalAcceptStatus::Accepted, fd, pid};
}

std::optional<int32_t> LocalListenerPid(const std::string& path)
{
    sockaddr_un address{};
    socklen_t length = 0;
    if (!MakeAddress(path, &address, &length)) {
        return std::nullopt;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    int32_t pid = 0;
    // SO_PEERCRED on the connecting socket gives the listener's pid. A pid of zero or less is
    // treated as no answer.
    const bool connected = connect(fd, AsSocketAddress(&address), length) == 0 || errno == EAGAIN;
    const bool ours = connected && PeerIsOurUser(fd, &pid) && pid > 0;
    close(fd);
    return ours ? std::optional<int32_t>(pid) : std::nullopt;
}

LocalRead ReadLocalStream(int fd, uint8_t* buffer, size_t size)
{
    const ssize_t n = recv(fd, buffer, size, 0);
    if (n > 0) {
        return {LocalReadStatus::Data, static_cast<size_t>(n)};
    }
    if (n == 0) {
        return {LocalReadStatus::Closed, 0};
    }
    // An interruption is reported as WouldBlock, so the caller simply reads again later. size must
    // be non-zero, since a zero-length recv returns 0 and would read as Closed.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return {LocalReadStatus::WouldBlock, 0};
    }
    return {LocalReadStatus::Failed, 0};
}

void CloseLocalStream(int fd)
{
    if (fd >= 0) {
        close(fd);
    }
}

LocalSendStatus SendLocalStream(const std::string& path, const uint8_t* bytes, size_t length, int timeoutMs)
{
    sockaddr_un address{};
    socklen_t addressLength = 0;
    if (!MakeAddress(path, &address, &addressLength)) {
        return LocalSendStatus::NoListener;
    }
    // No SOCK_NONBLOCK here, so connect and send block, bounded by the timeout set next.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return LocalSendStatus::Failed;
    }
    LocalSendStatus status =
        SetSendTimeout(fd, timeoutMs) ? ConnectForSend(fd, address, addressLength) : LocalSendStatus::Failed;
    // A partial write leaves the listener with a truncated message but is reported only as Failed.
    if (status == LocalSendStatus::Sent && !WriteAll(fd, bytes, length)) {
        status = LocalSendStatus::Failed;
    }
    close(fd);
    return status;
}
