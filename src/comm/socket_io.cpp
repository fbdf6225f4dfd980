/*
 * ConnectWithTimeout starts a non-blocking connect, then polls for writability in 200 ms passes
 * with pauses between them, until the connect settles, time runs out or a stop arrives. SendAll
 * pushes the buffer in pieces of at most kSendPieceBytes. It retries a full send queue after short
 * pauses and checks the context's running, marker and stop before every piece.
 */
#include "comm/socket_io.h"

#include <algorithm>

#include "comm/message_pump.h"

namespace {

constexpr int64_t kConnectStartPauseMs = 30;
constexpr int64_t kConnectPassPauseMs = 100;
constexpr int64_t kSmallSendRetryBaseMs = 30;
constexpr int64_t kLargeSendRetryBaseMs = 90;

}  // namespace

int ConnectWithTimeout(TcpSocket& socket, const std::stop_token& stop, const ResolvedAddress& address, int timeoutMs,
                       Clock& clock, bool pump, bool* stillPending)
{
    if (stillPending != nullptr)
        *stillPending = false;
    // A time-out of 500 or 60000 becomes 8000, and so does 1000 itself, because the lower bound is
    // exclusive.
    if (timeoutMs <= kMinConnectTimeoutMs || timeoutMs > kMaxConnectTimeoutMs)
        timeoutMs = kDefaultConnectTimeoutMs;
    const int64_t start = clock.NowMs();
    if (!socket.SetNonBlocking())
        return -1;
    const IoResult started = socket.Connect(address);
    if (started.status == IoStatus::Done)
        return 1;
    if (started.status != IoStatus::WouldBlock)
        return -1;
    WaitStep(clock, kConnectStartPauseMs, pump);
    // The pass count caps the loop at timeoutMs / 200 passes (40 for 8000 ms). The elapsed check
    // ends it sooner when pauses stretch the passes.
    for (int pass = 0; pass < timeoutMs / kConnectPassWaitMs && !stop.stop_requested(); ++pass) {
        if (clock.NowMs() - start > timeoutMs)
            break;
        const SocketEvents events = socket.Wait(kConnectPassWaitMs, false, true);
        if (events.waitFailed)
            return -1;
        // A writable, error or closed socket means the connect has settled, and the socket's
        // pending error decides which way.
        if (events.writable || events.error || events.closed)
            return socket.PendingError() == 0 ? 1 : -1;
        WaitStep(clock, kConnectPassPauseMs, pump);
    }
    if (stillPending != nullptr)
        *stillPending = !stop.stop_requested();
    return -1;
}

bool SendAll(TcpSocket& socket, const uint8_t* bytes, size_t length, ReceiverContext& context)
{
    // The pause grows by 1 ms every 5 retries in a row. For a small send, retry 1 waits 30 ms and
    // retry 10 waits 32 ms.
    const int64_t base = length <= kLargeSendBytes ? kSmallSendRetryBaseMs : kLargeSendRetryBaseMs;
    size_t sent = 0;
    int retries = 0;
    while (sent < length) {
        if (context.running != 1 || context.magic != kLiveMarker || context.stop.stop_requested())
            return false;
        const IoResult result = socket.Send(bytes + sent, std::min(kSendPieceBytes, length - sent));
        if (result.status == IoStatus::Done) {
            sent += result.bytes;
            retries = 0;
        } else if (result.status == IoStatus::WouldBlock && retries < kMaxSendRetries) {
            ++retries;
            WaitStep(context.clock, retries / 5 + base, context.pump);
        } else {
            return false;
        }
    }
    return true;
}
