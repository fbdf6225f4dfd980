#pragma once
// Local stream sockets between the programs of this user: the transport under the window
// messages. Every descriptor made here is close-on-exec; listening and accepted ones do not
// block. Peers are checked on both ends: a listener takes only connections from processes of
// our user id, and a sender writes only to a listener of our user id.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The longest path a local socket can be bound to: the address field holds it with its zero.
constexpr size_t kMaxLocalSocketPathBytes = 107;

enum class LocalListenStatus { Listening, InUse, Failed };

struct LocalListener {
    LocalListenStatus status = LocalListenStatus::Failed;
    int fd = -1;
    // The socket file's identity, so that closing removes our own file and never a newer one.
    uint64_t device = 0;
    uint64_t inode = 0;
};

// Binds and listens on path. A socket file that nobody accepts on any more was left by a
// program that ended without removing it, and is replaced; InUse when an endpoint still
// listens there. Two processes that find the same stale file at the same moment must be kept
// apart by their callers (the scanner holds its instance lock first).
LocalListener ListenLocalStream(const std::string& path, int backlog);
// Closes the listener and removes its socket file unless another endpoint has replaced it.
void CloseLocalListener(const std::string& path, LocalListener& listener);

enum class LocalAcceptStatus { Accepted, NoneWaiting, Refused, Failed };

struct LocalAccepted {
    LocalAcceptStatus status = LocalAcceptStatus::Failed;
    int fd = -1;
    int32_t peerPid = 0;  // the process that connected, as the kernel saw it
};

// Takes one waiting connection. Refused: the connection was closed at once because its peer
// runs under another user id or went away before it could be checked.
LocalAccepted AcceptLocalPeer(int listenFd);

// The process that listens on path, when one of our user id does.
std::optional<int32_t> LocalListenerPid(const std::string& path);

enum class LocalReadStatus { Data, WouldBlock, Closed, Failed };

struct LocalRead {
    LocalReadStatus status = LocalReadStatus::Failed;
    size_t bytes = 0;
};

LocalRead ReadLocalStream(int fd, uint8_t* buffer, size_t size);
void CloseLocalStream(int fd);

enum class LocalSendStatus { Sent, NoListener, Failed };

// Connects to path, writes all bytes and closes. NoListener: no socket file or nobody listens
// on it. Failed: the listener runs under another user id, or connecting or writing took
// longer than timeoutMs.
LocalSendStatus SendLocalStream(const std::string& path, const uint8_t* bytes, size_t length, int timeoutMs);
