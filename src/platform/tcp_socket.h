#pragma once
// TCP client sockets and host name look-up, behind an interface so that the HTTP clients
// of comm never call the OS themselves.
//
// A socket may be shared between the thread that waits on it and the thread that owns the
// request: Shutdown is safe from either side and wakes a waiting thread; the descriptor is
// closed only when the last owner lets go, so it is never reused under a waiting thread.

#include <cstddef>
#include <cstdint>
#include <memory>

// An address ready for socket creation and connect, as the look-up returned it.
struct ResolvedAddress {
    uint8_t bytes[128]{};
    int family = 0;
    int socketType = 0;
    int protocol = 0;
    uint32_t length = 0;
};

// Numeric address text as written by the look-up: an IPv6 text is at most 46 bytes.
constexpr size_t kMaxNumericHostText = 64;

// Looks host up for a TCP connection to port; the first IPv4 or IPv6 result wins.
// numericOnly: the text must already be a numeric address, so nothing is asked of a name
// service. numericText receives the result's numeric form (at least kMaxNumericHostText).
bool LookupTcpAddress(const char* host, uint16_t port, bool numericOnly, ResolvedAddress* out, char* numericText,
                      size_t numericTextSize);

enum class IoStatus { Done, WouldBlock, Closed, Failed };

struct IoResult {
    IoStatus status = IoStatus::Failed;
    size_t bytes = 0;
    int error = 0;  // the OS error number when status is Failed
};

struct SocketEvents {
    bool readable = false;
    bool writable = false;
    bool closed = false;  // the peer closed or reset the connection
    bool error = false;   // an error is pending on the socket (see PendingError)
    bool waitFailed = false;
};

class TcpSocket {
public:
    virtual ~TcpSocket() = default;
    virtual bool SetNonBlocking() = 0;
    // Done: connected at once; WouldBlock: under way; Failed: refused at once.
    virtual IoResult Connect(const ResolvedAddress& address) = 0;
    // Waits up to ms for the events asked for; closure and errors are always reported.
    virtual SocketEvents Wait(int ms, bool forRead, bool forWrite) = 0;
    // The error a non-blocking connect ended with, 0 when it succeeded.
    virtual int PendingError() = 0;
    virtual IoResult Send(const uint8_t* bytes, size_t length) = 0;
    virtual IoResult Receive(uint8_t* buffer, size_t size) = 0;
    virtual void Shutdown() = 0;
    // The kernel's send and receive buffer sizes for this socket; false when refused.
    virtual bool SetBufferSizes(int sendBytes, int receiveBytes) = 0;
    // Bytes handed to Send that have not left yet (still queued in the kernel), -1 unknown.
    virtual int64_t QueuedSendBytes() = 0;
};

// The same count for a socket descriptor that another library owns (libcurl's), -1 unknown.
int64_t QueuedSendBytesOf(int socketFd);

// A new stream socket of the address's family (IPv4 when address is null), or nullptr.
std::shared_ptr<TcpSocket> OpenTcpSocket(const ResolvedAddress* address);
