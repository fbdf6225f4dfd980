#include "comm/cgi_socket.h"

#include <cstring>

#include "comm/get_request.h"
#include "comm/message_pump.h"
#include "comm/reply_head.h"

namespace {

constexpr int32_t kRequestTextInitial = 4096;

}  // namespace

CCGISocket::CCGISocket(Clock& clock)
    : CBaseSocket(clock), m_reply(std::make_unique<char[]>(static_cast<size_t>(kCgiReplyInitial)))
{
    m_receiveChunk = kCgiReceiveChunk;
}

CCGISocket::~CCGISocket()
{
    // The worker calls OnReceive, so it must be gone before this part of the object is.
    StopWorker();
    m_magic = 0;
}

void CCGISocket::OnReceive(const char* bytes, int32_t length)
{
    if (length <= 0)
        return;
    const int64_t needed = static_cast<int64_t>(m_replyLength) + length;
    if (needed >= m_replyMaximum) {
        // Collecting the rest would leave a tail without a status line, which a caller
        // could mistake for a reply: nothing is kept and the request ends.
        m_replyLength = 0;
        m_reply[0] = '\0';
        m_replyComplete = 1;
        return;
    }
    if (needed >= m_replyCapacity) {
        const int64_t grown = (needed / m_replyMaximum + 1) * m_replyMaximum;
        auto reply = std::make_unique<char[]>(static_cast<size_t>(grown));
        std::memcpy(reply.get(), m_reply.get(), static_cast<size_t>(m_replyLength));
        m_reply = std::move(reply);
        m_replyCapacity = static_cast<int32_t>(grown);
    }
    std::memcpy(m_reply.get() + m_replyLength, bytes, static_cast<size_t>(length));
    m_replyLength += length;
    m_reply[static_cast<size_t>(m_replyLength)] = '\0';
    m_replyComplete = ParseReplyHead(m_reply.get(), static_cast<size_t>(m_replyLength)).complete ? 1 : 0;
}

int CCGISocket::Request(const char* host, int port, const char* path)
{
    m_timeoutMs = static_cast<int>(kCgiRequestLimitMs);
    m_replyLength = 0;
    m_reply[0] = '\0';
    m_replyComplete = 0;
    GrowBuffer request;
    request.Init(kRequestTextInitial, kMaxEscapedPathBytes + kRequestTextInitial);
    if (BuildGetRequest(nullptr, nullptr, host != nullptr ? host : "", path, false, request) > 0)
        SetRequestText(request.Text());
    Open(host, port);
    const int64_t start = m_clock.NowMs();
    while (!WorkerFinished() && m_clock.NowMs() - start < m_timeoutMs)
        WaitPumping(m_clock, kCgiWaitStepMs);
    StopWorker();
    return 1;
}
