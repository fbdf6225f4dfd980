#include "comm/http_get.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include "comm/character_references.h"
#include "comm/get_request.h"
#include "comm/message_pump.h"
#include "comm/reply_receiver.h"
#include "comm/reply_text.h"
#include "comm/resolve_host.h"
#include "comm/socket_io.h"
#include "comm/text_copy.h"

namespace {

constexpr int32_t kRequestTextInitial = 64 * 1024;
constexpr int32_t kRequestTextMaximum = 0x10100000;
constexpr int kStartSteps = 250;
constexpr int64_t kStepMs = 30;
constexpr uint32_t kMinRequestConnectMs = 3000;
constexpr uint32_t kMaxRequestConnectMs = 60000;
constexpr int32_t kTextReplyInitial = 4096;
constexpr int32_t kTextReplyMinimumMaximum = 512 * 1024;

// Waits for a connect that outlived ConnectWithTimeout; the send that follows fails when
// it never completes.
void WaitForLateConnect(TcpSocket& socket, uint32_t timeoutMs, Clock& clock, bool pump)
{
    if (timeoutMs == 0) {
        WaitStep(clock, kStepMs, pump);
        return;
    }
    const int64_t start = clock.NowMs();
    const uint32_t steps = timeoutMs / kStepMs + 1;
    for (uint32_t step = 0; step < steps && clock.NowMs() - start < timeoutMs; ++step) {
        if (socket.Wait(0, false, true).writable)
            return;
        WaitStep(clock, kStepMs, pump);
    }
}

bool ConnectAndSend(const HttpRequestSpec& job, const ResolvedAddress& address, ReceiverContext& context)
{
    TcpSocket& socket = *context.socket;
    const uint32_t connectMs = job.timeoutMs >= kMinRequestConnectMs && job.timeoutMs <= kMaxRequestConnectMs
                                   ? job.timeoutMs
                                   : kDefaultRequestConnectMs;
    bool pending = false;
    if (ConnectWithTimeout(socket, job.stop, address, static_cast<int>(connectMs), context.clock, context.pump,
                           &pending) != 1) {
        if (!pending)
            return false;
        WaitForLateConnect(socket, job.timeoutMs, context.clock, context.pump);
    }
    context.watching = job.timeoutMs == 0 ? kWatchClose : kWatchRead | kWatchClose;
    GrowBuffer request;
    request.Init(kRequestTextInitial, kRequestTextMaximum);
    const std::string path(job.path != nullptr ? job.path : "", job.path != nullptr ? job.pathLength : 0);
    const int32_t length = BuildGetRequest(job.user, job.password, job.host, path.c_str(),
                                           (job.flags & kRequestIfModifiedSince) != 0, request);
    if (length <= 0)
        return false;
    return SendAll(socket, reinterpret_cast<const uint8_t*>(request.Text()), static_cast<size_t>(length), context);
}

void WaitForReply(const HttpRequestSpec& job, ReceiverContext& context)
{
    const int64_t sentAt = context.clock.NowMs();
    while (context.running == 1 && !job.stop.stop_requested() && context.closed == 0 && context.lastError == 0 &&
           context.clock.NowMs() - sentAt < job.timeoutMs)
        WaitStep(context.clock, kStepMs, context.pump);
}

}  // namespace

int32_t RunHttpRequest(const HttpRequestSpec& job, Clock& clock)
{
    if (job.reply == nullptr)
        return 0;
    char numeric[kResolvedTextSize] = {};
    ResolvedAddress address;
    if (!ResolveHost(job.host, job.port, numeric, &address))
        return 0;
    auto socket = OpenTcpSocket(&address);
    if (!socket)
        return 0;
    const bool pump = (job.flags & kRequestPumpMessages) != 0;
    auto context = std::make_shared<ReceiverContext>(clock, socket, job.reply, true, pump);
    context->stop = job.stop;
    ReceiverRun run(context);
    if (!run.Start() || !run.WaitRunning(kStartSteps, kStepMs)) {
        run.Finish(kReceiverEndSteps, kReceiverEndStepMs);
        return 0;
    }
    if (ConnectAndSend(job, address, *context)) {
        if (job.timeoutMs == 0)
            std::this_thread::yield();
        else
            WaitForReply(job, *context);
    }
    run.Finish(kReceiverEndSteps, kReceiverEndStepMs);
    return context->replyFull != 0 ? 0 : job.reply->Length();
}

int32_t HttpGet(const char* user, const char* password, const char* host, uint16_t port, const char* path,
                GrowBuffer& reply, uint32_t timeoutMs, Clock& clock)
{
    HttpRequestSpec job{};
    CopyTextCut(job.user, user);
    CopyTextCut(job.password, password);
    CopyTextCut(job.host, host);
    job.port = port;
    job.acceptMode = -1;
    job.flags = kRequestPumpMessages | kRequestMethodGet | kRequestIfModifiedSince;
    job.timeoutMs = timeoutMs;
    job.path = path;
    job.pathLength = path != nullptr ? std::strlen(path) : 0;
    job.reply = &reply;
    const int32_t length = RunHttpRequest(job, clock);
    if (length > 0 &&
        ContainsNoCase(std::string_view(reply.Text(), static_cast<size_t>(reply.Length())), "Content-Type: text/xml")) {
        const size_t decoded = DecodeCharacterReferences(reply.Text());
        reply.Truncate(static_cast<int32_t>(decoded));
    }
    return length;
}

int32_t HttpGetText(const char* user, const char* password, const char* host, uint16_t port, const char* path,
                    uint32_t timeoutMs, char* outText, size_t outSize, Clock& clock)
{
    if (outText == nullptr || outSize == 0)
        return 0;
    outText[0] = '\0';
    GrowBuffer reply;
    const auto wanted = static_cast<int32_t>(std::min<size_t>(outSize + 1, kGrowBufferLargestMaximum));
    reply.Init(kTextReplyInitial, std::max(wanted, kTextReplyMinimumMaximum));
    const int32_t length = HttpGet(user, password, host, port, path, reply, timeoutMs, clock);
    const size_t copied = length > 0 ? std::min(static_cast<size_t>(reply.Length()), outSize - 1) : 0;
    if (copied > 0)
        std::memcpy(outText, reply.Text(), copied);
    outText[copied] = '\0';
    return length;
}
