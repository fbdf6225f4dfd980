// The socket HTTP client's receive loop over a device that sends any bytes, in pieces of varied
// size, then closes; the reply then goes through what HttpGet and the device front do with it
// (character references of an XML reply decoded in place, the status read from the text).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "comm/character_references.h"
#include "comm/grow_buffer.h"
#include "comm/reply_receiver.h"
#include "comm/reply_text.h"

namespace {

// The device front's reply buffer for a socket GET (device_http.cpp).
constexpr int32_t kReplyInitialBytes = 4096;
constexpr int32_t kReplyMaximumBytes = 512 * 1024;
constexpr size_t kLargestPiece = 3000;

class StillClock final : public Clock {
public:
    int64_t NowMs() override { return m_now; }
    void SleepMs(int64_t ms) override { m_now += ms; }
    int64_t WallSeconds() override { return 0; }

private:
    int64_t m_now = 0;
};

// Hands out the input in pieces whose sizes follow from the bytes themselves, then closes.
class ScriptedSocket final : public TcpSocket {
public:
    explicit ScriptedSocket(std::string_view bytes) : m_left(bytes) {}

    bool SetNonBlocking() override { return true; }
    IoResult Connect(const ResolvedAddress&) override { return {IoStatus::Done, 0, 0}; }
    SocketEvents Wait(int, bool, bool) override
    {
        SocketEvents events;
        events.readable = !m_left.empty();
        events.closed = m_left.empty();
        return events;
    }
    int PendingError() override { return 0; }
    IoResult Send(const uint8_t*, size_t length) override { return {IoStatus::Done, length, 0}; }
    IoResult Receive(uint8_t* buffer, size_t size) override
    {
        if (m_left.empty())
            return {IoStatus::Closed, 0, 0};
        const size_t piece = std::min({m_left.size(), size, 1 + static_cast<uint8_t>(m_left[0]) * 37 % kLargestPiece});
        std::memcpy(buffer, m_left.data(), piece);
        m_left.remove_prefix(piece);
        return {IoStatus::Done, piece, 0};
    }
    void Shutdown() override {}
    bool SetBufferSizes(int, int) override { return true; }
    int64_t QueuedSendBytes() override { return 0; }

private:
    std::string_view m_left;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view sent(reinterpret_cast<const char*>(data), size);
    StillClock clock;
    GrowBuffer reply;
    reply.Init(kReplyInitialBytes, kReplyMaximumBytes);
    auto context =
        std::make_shared<ReceiverContext>(clock, std::make_shared<ScriptedSocket>(sent), &reply, true, false);
    context->watching = kWatchRead | kWatchClose;
    ReplyReceiver(context);

    const auto length = static_cast<size_t>(reply.Length());
    if (length > size || std::memcmp(reply.Text(), data, length) != 0)
        std::abort();
    // Everything below reads the reply as a NUL-terminated text.
    if (reply.Length() >= reply.Capacity())
        std::abort();
    if (length > 0 && ContainsNoCase(std::string_view(reply.Text(), length), "Content-Type: text/xml"))
        reply.Truncate(static_cast<int32_t>(DecodeCharacterReferences(reply.Text())));
    StatusFromReplyText(std::string_view(reply.Text(), static_cast<size_t>(reply.Length())));
    return 0;
}
