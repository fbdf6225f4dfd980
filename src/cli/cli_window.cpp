/*
 * Wraps a WindowMessageEndpoint so messages arriving under this process's title are queued as
 * frames. Pump waits on the listening socket and every open connection, and lets the endpoint
 * accept or read. The endpoint's callback appends each message to m_frames, and Take hands the
 * queue out and empties it.
 */
#include "cli/cli_window.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "comm/utf8.h"
#include "platform/local_stream_probe.h"

std::u16string CliWindow::OwnTitle()
{
    // The process id keeps titles apart, for example "tavrin-cli 4242".
    return Utf8ToUtf16("tavrin-cli " + std::to_string(getpid()));
}

CliWindow::CliWindow(std::u16string title)
    : m_title(std::move(title)),
      m_endpoint([this](uint32_t code, const std::u16string& sender, const std::vector<uint8_t>& payload) {
          // The sender's pid is read while the endpoint is still delivering, the only moment
          // DeliveringPeerPid refers to this message.
          m_frames.push_back({code, sender, payload, m_endpoint.DeliveringPeerPid()});
      })
{
}

bool CliWindow::Listen()
{
    return m_endpoint.Listen(m_title);
}

void CliWindow::Pump(int sliceMs)
{
    // The connections are fetched on each call because accepting adds new ones.
    std::vector<int> fds = m_endpoint.ConnectionFds();
    fds.push_back(m_endpoint.ListenFd());
    std::vector<int> readable;
    // A timeout or a failed wait leaves the queue as it was.
    if (!WaitLocalStreamsReadable(fds, sliceMs, readable))
        return;
    for (const int fd : readable) {
        if (fd == m_endpoint.ListenFd())
            m_endpoint.OnListenReadable();
        else
            m_endpoint.OnConnectionReadable(fd);
    }
}

std::vector<WindowMessageFrame> CliWindow::Take()
{
    // Leaves m_frames empty, so a frame is returned by one Take only.
    return std::exchange(m_frames, {});
}
