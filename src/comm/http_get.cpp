/*
 * Runs one socket GET: resolve the host, open a socket, and start a receiver worker that fills the
 * reply buffer. The calling thread then connects and sends, and polls in 30 ms steps. Polling
 * stops when the receiver stops, the device closes, an error occurs, a stop is requested or the
 * timeout passes. ReplyOutcome then turns the shared ReceiverContext fields into an Outcome.
 * HttpGet fills an HttpRequestSpec from its arguments and decodes character references in XML
 * replies.
 */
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
// The receiver gets at most 250 steps of 30 ms, 7.5 s, to report that it runs.
constexpr int kStartSteps = 250;
constexpr int64_t kStepMs = 30;
// Range in which the request timeout doubles as the connect timeout.
constexpr uint32_t kMinRequestConnectMs = 3000;
constexpr uint32_t kMaxRequestConnectMs = 60000;

// Waits for a connect that outlived ConnectWithTimeout; the send that follows fails when
// it never completes.
void WaitForLateConnect(TcpSocket& socket, uint32_t timeoutMs, Clock& clock, bool pump)
{
    // With no timeout, one step is waited and the send goes ahead.
    if (timeoutMs == 0) {
        WaitStep(clock, kStepMs, pump);
        return;
    }
    const int64_t start = clock.NowMs();
    // A step count bounds the loop even if the clock stands still. For example, 8000 ms gives 267
    // steps.
    const uint32_t steps = timeoutMs / kStepMs + 1;
    for (uint32_t step = 0; step < steps && clock.NowMs() - start < timeoutMs; ++step) {
        // A writable socket means the connect has finished.
        if (socket.Wait(0, false, true).writable)
            return;
        WaitStep(clock, kStepMs, pump);
    }
}

// Why a request that got as far as the connect went no further; kOk when it was sent.
Outcome ConnectAndSend(const HttpRequestSpec& job, const ResolvedAddress& address, ReceiverContext& context)
{
    TcpSocket& socket = *context.socket;
    // A timeout of 8000 ms connects within 8000 ms; 1000 or 0 falls back to
    // kDefaultRequestConnectMs.
    const uint32_t connectMs = job.timeoutMs >= kMinRequestConnectMs && job.timeoutMs <= kMaxRequestConnectMs
                                   ? job.timeoutMs
                                   : kDefaultRequestConnectMs;
    const std::string endpoint = EndpointText(job.host, job.port);
    bool pending = false;
    if (ConnectWithTimeout(socket, job.stop, address, static_cast<int>(connectMs), context.clock, context.pump,
                           &pending) != 1) {
        // The stop is checked first, so a cancelled connect reports kCancelled rather than
        // kConnectFailed.
        if (job.stop.stop_requested())
            return Failure(OutcomeCode::kCancelled);
        // Only a connect still in progress is waited for further; any other failure ends here.
        if (!pending)
            return Failure(OutcomeCode::kConnectFailed, endpoint);
        WaitForLateConnect(socket, job.timeoutMs, context.clock, context.pump);
    }
    // A request sent without waiting watches only for the close, since no reply is read.
    context.watching = job.timeoutMs == 0 ? kWatchClose : kWatchRead | kWatchClose;
    GrowBuffer request;
    request.Init(kRequestTextInitial, kRequestTextMaximum);
    // The path is copied with its length into a string, so BuildGetRequest gets NUL-terminated
    // text.
    const std::string path(job.path != nullptr ? job.path : "", job.path != nullptr ? job.pathLength : 0);
    const int32_t length = BuildGetRequest(job.user, job.password, job.host, path.c_str(),
                                           (job.flags & kRequestIfModifiedSince) != 0, request);
    if (length <= 0)
        return Failure(OutcomeCode::kInvalidInput, "the request line or host");
    if (!SendAll(socket, reinterpret_cast<const uint8_t*>(request.Text()), static_cast<size_t>(length), context))
        return Failure(job.stop.stop_requested() ? OutcomeCode::kCancelled : OutcomeCode::kSendFailed, endpoint);
    return {};
}

void WaitForReply(const HttpRequestSpec& job, ReceiverContext& context)
{
    const int64_t sentAt = context.clock.NowMs();
    // Keeps waiting while the receiver runs and no stop, close, error or timeout has occurred.
    while (context.running == 1 && !job.stop.stop_requested() && context.closed == 0 && context.lastError == 0 &&
           context.clock.NowMs() - sentAt < job.timeoutMs)
        WaitStep(context.clock, kStepMs, context.pump);
}

// What a request that was sent came to, once the receiver has ended.
Outcome ReplyOutcome(const HttpRequestSpec& job, const ReceiverContext& context)
{
    const std::string endpoint = EndpointText(job.host, job.port);
    // Checked first: a reply that reached the maximum reports too large even though bytes are in
    // the buffer.
    if (context.replyFull != 0)
        return Failure(OutcomeCode::kReplyTooLarge, endpoint);
    // Any received bytes count as a reply, even if the device closed early or the time ran out.
    if (job.reply->Length() > 0)
        return {};
    if (job.stop.stop_requested())
        return Failure(OutcomeCode::kCancelled);
    if (context.closed != 0 || context.lastError != 0)
        return Failure(OutcomeCode::kNoReply, endpoint);
    return Failure(OutcomeCode::kTimedOut, endpoint);
}

}  // namespace

int32_t RunHttpRequest(const HttpRequestSpec& job, Clock& clock, Outcome* outcome)
{
    // The caller may pass no outcome; results are then written to the local value.
    Outcome ignored;
    Outcome& result = outcome != nullptr ? *outcome : ignored;
    result = {};
    if (job.reply == nullptr) {
        result = Failure(OutcomeCode::kInvalidInput, "no reply buffer");
        return 0;
    }
    char numeric[kResolvedTextSize] = {};
    ResolvedAddress address;
    if (!ResolveHost(job.host, job.port, numeric, &address)) {
        result = Failure(OutcomeCode::kNotResolved, job.host);
        return 0;
    }
    auto socket = OpenTcpSocket(&address);
    if (!socket) {
        result = Failure(OutcomeCode::kSocketFailed, EndpointText(job.host, job.port));
        return 0;
    }
    const bool pump = (job.flags & kRequestPumpMessages) != 0;
    // Shared with the receiver run, so the context outlives this call if the worker is left behind
    // after Finish's wait.
    auto context = std::make_shared<ReceiverContext>(clock, socket, job.reply, true, pump);
    context->stop = job.stop;
    ReceiverRun run(context);
    // Finish runs on this failure too, to end a thread that may have started.
    if (!run.Start() || !run.WaitRunning(kStartSteps, kStepMs)) {
        run.Finish(kReceiverEndSteps, kReceiverEndStepMs);
        result = Failure(OutcomeCode::kSocketFailed, "no receiver thread");
        return 0;
    }
    result = ConnectAndSend(job, address, *context);
    if (result.ok()) {
        // Yields once so the receiver gets a turn before Finish.
        if (job.timeoutMs == 0)
            std::this_thread::yield();
        else
            WaitForReply(job, *context);
    }
    // The receiver is ended on every path past its start, before the context is read.
    run.Finish(kReceiverEndSteps, kReceiverEndStepMs);
    // A request sent without waiting (timeoutMs 0) expects nothing back.
    if (result.ok() && job.timeoutMs != 0)
        result = ReplyOutcome(job, *context);
    // A reply that reached the maximum returns 0, though the buffer still holds what came.
    return context->replyFull != 0 ? 0 : job.reply->Length();
}

int32_t HttpGet(const char* user, const char* password, const char* host, uint16_t port, const char* path,
                GrowBuffer& reply, uint32_t timeoutMs, Clock& clock, std::stop_token stop, Outcome* outcome)
{
    HttpRequestSpec job{};
    CopyTextCut(job.user, user);
    CopyTextCut(job.password, password);
    CopyTextCut(job.host, host);
    job.port = port;
    job.acceptMode = -1;
    // Pumps messages while waiting, marks the request as a GET, and sends If-Modified-Since.
    job.flags = kRequestPumpMessages | kRequestMethodGet | kRequestIfModifiedSince;
    job.timeoutMs = timeoutMs;
    job.path = path;
    job.pathLength = path != nullptr ? std::strlen(path) : 0;
    job.reply = &reply;
    job.stop = std::move(stop);
    const int32_t length = RunHttpRequest(job, clock, outcome);
    // The buffer is cut to the decoded length, but the length returned stays the one received.
    if (length > 0 &&
        ContainsNoCase(std::string_view(reply.Text(), static_cast<size_t>(reply.Length())), "Content-Type: text/xml")) {
        const size_t decoded = DecodeCharacterReferences(reply.Text());
        reply.Truncate(static_cast<int32_t>(decoded));
    }
    return length;
}
