/*
 * Probes a local socket path with one non-blocking connect, and waits on several descriptors at
 * once with poll.
 */
#include "platform/local_stream_probe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

bool LocalStreamListening(const std::string& path)
{
    sockaddr_un address{};
    // The path must be shorter than sun_path, leaving room for the terminating zero; an embedded
    // zero byte is refused.
    if (path.empty() || path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Unlike LocalListenerPid, this does not check the listener's user id; any live endpoint
    // counts.
    const bool listening = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 || errno == EAGAIN ||
                           errno == EINPROGRESS;
    close(fd);
    return listening;
}

bool WaitLocalStreamsReadable(const std::vector<int>& fds, int timeoutMs, std::vector<int>& readable)
{
    readable.clear();
    std::vector<pollfd> polls;
    polls.reserve(fds.size());
    for (const int fd : fds)
        polls.push_back({fd, POLLIN, 0});
    const int ready = poll(polls.data(), polls.size(), timeoutMs);
    // An interrupted wait returns true with an empty list, just as a timeout does, so callers can
    // simply wait again.
    if (ready < 0)
        return errno == EINTR;
    for (const pollfd& entry : polls) {
        // Any returned event counts, so descriptors with errors, hang-ups or invalid numbers are
        // listed too, and the caller finds the problem on its next read.
        if (entry.revents != 0)
            readable.push_back(entry.fd);
    }
    return true;
}
