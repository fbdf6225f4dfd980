/*
 * The Linux TcpSocket over a plain descriptor, together with the getaddrinfo look-up and the
 * send-queue query. OpenTcpSocket makes a close-on-exec stream socket held by a shared_ptr, and
 * only the destructor closes it, so Shutdown can wake a thread blocked in Wait without the
 * descriptor being reused under it. OS errors go through FromError: the would-block family becomes
 * WouldBlock, anything else Failed with errno kept. A connection runs LookupTcpAddress,
 * OpenTcpSocket with that address, SetNonBlocking, Connect, Wait for writing and PendingError,
 * then Send and Receive.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/tcp_socket.h"

namespace {

// EINPROGRESS and EALREADY count here, so a non-blocking connect that is still under way reads as
// WouldBlock rather than Failed.
bool IsWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS || error == EALREADY;
}

IoResult FromError(int error)
{
    IoResult result;
    result.status = IsWouldBlock(error) ? IoStatus::WouldBlock : IoStatus::Failed;
    result.error = error;
    return result;
}

class LinuxTcpSocket final : public TcpSocket {
public:
    explicit LinuxTcpSocket(int fd) : m_fd(fd) {}
    ~LinuxTcpSocket() override { ::close(m_fd); }
    LinuxTcpSocket(const LinuxTcpSocket&) = delete;
    LinuxTcpSocket& operator=(const LinuxTcpSocket&) = delete;

    bool SetNonBlocking() override
    {
        const int flags = ::fcntl(m_fd, F_GETFL, 0);
        return flags >= 0 && ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) == 0;
    }

    IoResult Connect(const ResolvedAddress& address) override
    {
        // A zero or oversized length is refused as EINVAL before anything is copied.
        if (address.length == 0 || address.length > sizeof address.bytes)
            return FromError(EINVAL);
        sockaddr_storage storage{};
        // Copying into a sockaddr_storage gives connect a properly aligned address.
        std::memcpy(&storage, address.bytes, address.length);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&storage), address.length) == 0)
            return IoResult{IoStatus::Done, 0, 0};
        return FromError(errno);
    }

    SocketEvents Wait(int ms, bool forRead, bool forWrite) override
    {
        pollfd entry{};
        entry.fd = m_fd;
        // POLLRDHUP is always asked for, so a peer that closes is reported even to a wait that is
        // only for writing.
        entry.events = static_cast<short>(POLLRDHUP | (forRead ? POLLIN : 0) | (forWrite ? POLLOUT : 0));
        SocketEvents events;
        // A negative ms polls without waiting instead of waiting forever.
        const int count = ::poll(&entry, 1, ms < 0 ? 0 : ms);
        if (count < 0) {
            // An interrupted poll comes back with no events and no failure, so the caller simply
            // waits again.
            events.waitFailed = errno != EINTR;
            return events;
        }
        if (count == 0)
            return events;
        events.readable = (entry.revents & POLLIN) != 0;
        events.writable = (entry.revents & POLLOUT) != 0;
        events.closed = (entry.revents & (POLLHUP | POLLRDHUP)) != 0;
        events.error = (entry.revents & POLLERR) != 0;
        return events;
    }

    int PendingError() override
    {
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            return errno;
        return error;
    }

    IoResult Send(const uint8_t* bytes, size_t length) override
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE failure instead of a SIGPIPE
        // that would end the process.
        const ssize_t sent = ::send(m_fd, bytes, length, MSG_NOSIGNAL);
        if (sent < 0)
            return FromError(errno);
        // Done may carry fewer bytes than length; the caller sends the rest.
        return IoResult{IoStatus::Done, static_cast<size_t>(sent), 0};
    }

    bool SetBufferSizes(int sendBytes, int receiveBytes) override
    {
        // The receive size is only tried when the send size was accepted.
        return ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof sendBytes) == 0 &&
               ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof receiveBytes) == 0;
    }

    int64_t QueuedSendBytes() override { return QueuedSendBytesOf(m_fd); }

    IoResult Receive(uint8_t* buffer, size_t size) override
    {
        const ssize_t got = ::recv(m_fd, buffer, size, 0);
        if (got < 0)
            return FromError(errno);
        // A zero-byte recv is the peer's orderly close.
        if (got == 0)
            return IoResult{IoStatus::Closed, 0, 0};
        return IoResult{IoStatus::Done, static_cast<size_t>(got), 0};
    }

    // shutdown, not close: the descriptor stays valid for the other owner, and a poll on it wakes.
    void Shutdown() override { ::shutdown(m_fd, SHUT_RDWR); }

private:
    const int m_fd;
};

bool ToNumericText(const addrinfo& entry, char* text, size_t size)
{
    // NI_NUMERICHOST writes the address as digits and never asks for a reverse look-up.
    return ::getnameinfo(entry.ai_addr, entry.ai_addrlen, text, static_cast<socklen_t>(size), nullptr, 0,
                         NI_NUMERICHOST) == 0;
}

}  // namespace

bool LookupTcpAddress(const char* host, uint16_t port, bool numericOnly, ResolvedAddress* out, char* numericText,
                      size_t numericTextSize)
{
    if (host == nullptr || *host == '\0' || out == nullptr)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // AI_NUMERICHOST makes getaddrinfo reject a name instead of resolving it.
    hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
    // The port becomes the decimal service text, 8080 as "8080".
    const std::string service = std::to_string(port);
    addrinfo* list = nullptr;
    if (::getaddrinfo(host, service.c_str(), &hints, &list) != 0)
        return false;
    bool found = false;
    for (const addrinfo* entry = list; entry != nullptr && !found; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
            continue;
        // An entry too large for ResolvedAddress::bytes is skipped, not truncated.
        if (entry->ai_addrlen > sizeof out->bytes)
            continue;
        *out = ResolvedAddress{};
        std::memcpy(out->bytes, entry->ai_addr, entry->ai_addrlen);
        out->family = entry->ai_family;
        out->socketType = entry->ai_socktype;
        out->protocol = entry->ai_protocol;
        out->length = entry->ai_addrlen;
        // When the numeric text cannot be written, found stays false and the next entry is tried;
        // out then holds the last entry copied.
        found = numericText == nullptr || ToNumericText(*entry, numericText, numericTextSize);
    }
    ::freeaddrinfo(list);
    return found;
}

std::shared_ptr<TcpSocket> OpenTcpSocket(const ResolvedAddress* address)
{
    // With no address the socket is IPv4.
    const int family = address != nullptr ? address->family : AF_INET;
    // SOCK_CLOEXEC keeps the descriptor out of programs this process starts.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return nullptr;
    return std::make_shared<LinuxTcpSocket>(fd);
}

int64_t QueuedSendBytesOf(int socketFd)
{
    int queued = 0;
    // SIOCOUTQ reports the bytes still queued in the send buffer; a negative descriptor or a
    // refused ioctl gives -1.
    if (socketFd < 0 || ::ioctl(socketFd, SIOCOUTQ, &queued) != 0)
        return -1;
    return queued;
}
