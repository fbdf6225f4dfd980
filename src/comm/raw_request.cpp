/*
 * Sends caller-built request bytes over a nonblocking TCP socket and collects the reply through a
 * receiver thread. SendRawRequest resolves the host, opens the socket and starts ReplyReceiver
 * over a shared ReceiverContext. Connect and WaitForReply then poll that context's flags in
 * kStepMs steps while pumping messages. The worker appends into a GrowBuffer and stops once the
 * reply is complete, and Finish detaches the buffer before it is read.
 */
#include "comm/raw_request.h"

#include <algorithm>
#include <cstring>

#include "comm/grow_buffer.h"
#include "comm/message_pump.h"
#include "comm/reply_receiver.h"
#include "comm/resolve_host.h"
#include "comm/socket_io.h"

namespace {

constexpr int32_t kRawReplyInitial = 4096;
// At 50 ms steps: up to 4 s for the worker to start, 5 s of connect steps, and 8 s for it to end.
constexpr int kStartSteps = 80;
constexpr int kConnectSteps = 100;
constexpr int64_t kStepMs = 50;
constexpr int kEndSteps = 160;

bool Connect(ReceiverContext& context, const ResolvedAddress& address, int64_t start)
{
    TcpSocket& socket = *context.socket;
    if (!socket.SetNonBlocking())
        return false;
    const IoResult started = socket.Connect(address);
    if (started.status == IoStatus::Failed)
        return false;
    if (started.status == IoStatus::Done)
        context.connected = 1;
    // Watching connect lets the worker set connected when a pending connect completes.
    context.watching = kWatchConnect | kWatchRead | kWatchClose;
    for (int step = 0; step < kConnectSteps && context.connected == 0 && context.running == 1; ++step) {
        // start is taken before resolution, so resolving and opening the socket count against
        // kRawConnectLimitMs.
        if (context.clock.NowMs() - start >= kRawConnectLimitMs)
            break;
        WaitPumping(context.clock, kStepMs);
    }
    // A completed connect still fails if the worker has reported an error or a close.
    return context.connected == 1 && context.lastError == 0 && context.closed == 0;
}

void WaitForReply(ReceiverContext& context)
{
    const int64_t sentAt = context.clock.NowMs();
    // Ends when the worker reports a close or an error, when it stops running (for example once
    // the reply is complete), or after kRawReplyLimitMs.
    while (context.running == 1 && context.closed == 0 && context.lastError == 0 &&
           context.clock.NowMs() - sentAt < kRawReplyLimitMs)
        WaitPumping(context.clock, kStepMs);
}

}  // namespace

int32_t SendRawRequest(const char* host, uint16_t port, const char* requestBytes, int32_t length, char* replyOut,
                       Clock& clock, Outcome* outcome)
{
    Outcome ignored;
    // A null outcome is written to a local instead, so the code below never tests it.
    Outcome& result = outcome != nullptr ? *outcome : ignored;
    result = {};
    // The whole kRawReplySize is zeroed even when the call fails early.
    if (replyOut != nullptr)
        std::memset(replyOut, 0, kRawReplySize);
    if (requestBytes == nullptr) {
        result = Failure(OutcomeCode::kInvalidInput, "no request text");
        return 0;
    }
    const std::string endpoint = EndpointText(host != nullptr ? host : "", port);
    const size_t size = length > 0 ? static_cast<size_t>(length) : std::strlen(requestBytes);
    const int64_t start = clock.NowMs();
    char numeric[kResolvedTextSize] = {};
    ResolvedAddress address;
    if (!ResolveHost(host, port, numeric, &address)) {
        result = Failure(OutcomeCode::kNotResolved, host != nullptr ? host : "");
        return 0;
    }
    auto socket = OpenTcpSocket(&address);
    if (!socket) {
        result = Failure(OutcomeCode::kSocketFailed, endpoint);
        return 0;
    }
    GrowBuffer reply;
    reply.Init(kRawReplyInitial, kRawReplyMaximum);
    auto context = std::make_shared<ReceiverContext>(clock, socket, &reply, true, true);
    ReceiverRun run(context);
    if (!run.Start() || !run.WaitRunning(kStartSteps, kStepMs)) {
        result = Failure(OutcomeCode::kSocketFailed, "no receiver thread");
        return 0;
    }
    if (!Connect(*context, address, start))
        result = Failure(OutcomeCode::kConnectFailed, endpoint);
    else if (!SendAll(*socket, reinterpret_cast<const uint8_t*>(requestBytes), size, *context))
        result = Failure(OutcomeCode::kSendFailed, endpoint);
    else
        WaitForReply(*context);
    // Once the buffer is taken back, a worker left behind can no longer change it.
    run.Finish(kEndSteps, kStepMs);
    const auto received = static_cast<size_t>(reply.Length());
    // An empty reply becomes kNoReply when the peer closed and kTimedOut otherwise. A partial
    // reply keeps an ok outcome.
    if (result.ok() && received == 0)
        result = Failure(context->closed != 0 ? OutcomeCode::kNoReply : OutcomeCode::kTimedOut, endpoint);
    if (replyOut != nullptr && received > 0) {
        // At most kRawReplySize - 1 bytes are copied, but the full received count, up to
        // kRawReplyMaximum, is returned.
        const size_t copied = std::min(received, kRawReplySize - 1);
        std::memcpy(replyOut, reply.Text(), copied);
        replyOut[copied] = '\0';
    }
    return static_cast<int32_t>(received);
}
