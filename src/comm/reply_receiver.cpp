/*
 * Runs the worker thread that reads a socket into a shared reply buffer and reports connect, close
 * and error through ReceiverContext flags. ReplyReceiver repeats HandleEvents until a slice
 * returns Stop, the running flag drops or the live marker is cleared. ReceiverRun starts that
 * thread and waits for it to begin. In Finish it stops the worker, shuts the socket down and
 * removes the buffer under replyLock before joining or detaching.
 */
#include "comm/reply_receiver.h"

#include <system_error>

#include "comm/message_pump.h"
#include "comm/reply_head.h"

namespace {

enum class Delivery { More, Stop };

Delivery Deliver(ReceiverContext& context, const uint8_t* bytes, size_t n)
{
    // Finish clears reply under the same lock, so nothing is appended after the buffer has been
    // taken back.
    std::lock_guard<std::mutex> lock(context.replyLock);
    if (context.reply == nullptr)
        return Delivery::Stop;
    // A failed Append marks the buffer full and ends reading.
    if (!context.reply->Append(bytes, static_cast<int32_t>(n))) {
        context.replyFull = 1;
        return Delivery::Stop;
    }
    if (context.parseHttp) {
        const char* text = context.reply->Text();
        // The whole buffer is parsed again after every chunk, so completion is noticed as soon as
        // the deciding bytes arrive.
        if (ParseReplyHead(text, static_cast<size_t>(context.reply->Length())).complete)
            return Delivery::Stop;
    }
    return Delivery::More;
}

Delivery ReadAvailable(ReceiverContext& context, uint8_t* buffer)
{
    while (context.running == 1) {
        const IoResult got = context.socket->Receive(buffer, kReceiveChunkBytes);
        if (got.status == IoStatus::WouldBlock) {
            context.clock.SleepMs(kWouldBlockReadPauseMs);
            return Delivery::More;
        }
        if (got.status == IoStatus::Failed) {
            context.lastError = got.error;
            return Delivery::Stop;
        }
        if (got.status == IoStatus::Closed) {
            context.closed = 1;
            return Delivery::Stop;
        }
        if (Deliver(context, buffer, got.bytes) == Delivery::Stop)
            return Delivery::Stop;
        // A short read means the socket is drained for now, so control returns to the wait. A full
        // chunk is followed at once by another read.
        if (got.bytes < kReceiveChunkBytes)
            return Delivery::More;
    }
    return Delivery::Stop;
}

// One wait slice; Stop ends the worker.
Delivery HandleEvents(ReceiverContext& context, uint8_t* buffer, int& failedWaits)
{
    const int watching = context.watching;
    // With nothing watched, the worker sleeps one wait slice so the loop does not spin.
    if (watching == 0) {
        context.clock.SleepMs(kReceiverWaitMs);
        return Delivery::More;
    }
    const bool wantConnect = (watching & kWatchConnect) != 0 && context.connected == 0;
    const SocketEvents events = context.socket->Wait(kReceiverWaitMs, (watching & kWatchRead) != 0, wantConnect);
    if (events.waitFailed)
        return ++failedWaits >= kMaxFailedWaits ? Delivery::Stop : Delivery::More;
    // The connect's result comes from PendingError; no error marks the socket connected.
    if (wantConnect && (events.writable || events.error || events.closed)) {
        failedWaits = 0;
        if (const int error = context.socket->PendingError(); error != 0) {
            context.lastError = error;
            return Delivery::Stop;
        }
        context.connected = 1;
    }
    if (events.readable && (watching & kWatchRead) != 0) {
        failedWaits = 0;
        if (ReadAvailable(context, buffer) == Delivery::Stop)
            return Delivery::Stop;
    }
    // A close is acted on only when nothing is readable, so data arriving with the close is read
    // first and the close is handled in a later slice.
    if ((events.closed || events.error) && (watching & kWatchClose) != 0 && !events.readable) {
        if (events.error)
            context.lastError = context.socket->PendingError();
        context.closed = 1;
        return Delivery::Stop;
    }
    return Delivery::More;
}

}  // namespace

void ReplyReceiver(std::shared_ptr<ReceiverContext> context)
{
    auto buffer = std::make_unique<uint8_t[]>(kReceiveChunkBytes);
    context->running = 1;
    int failedWaits = 0;
    while (context->running == 1 && context->magic == kLiveMarker) {
        if (HandleEvents(*context, buffer.get(), failedWaits) == Delivery::Stop)
            break;
    }
    context->running = 0;
    // finished is set last, which is what Finish waits for before it joins.
    context->finished = 1;
}

ReceiverRun::~ReceiverRun()
{
    // Zero steps: the destructor does not wait and detaches a worker that is still running.
    if (!m_finished)
        Finish(0, 0);
}

bool ReceiverRun::Start()
{
    try {
        m_thread = std::thread(ReplyReceiver, m_context);
    } catch (const std::system_error&) {
        // Marked finished so that WaitRunning and Finish do not wait for a thread that never
        // started.
        m_context->finished = 1;
        return false;
    }
    return true;
}

bool ReceiverRun::WaitRunning(int steps, int64_t stepMs)
{
    for (int step = 0; step < steps; ++step) {
        if (m_context->running == 1 || m_context->finished == 1)
            return true;
        WaitStep(m_context->clock, stepMs, m_context->pump);
    }
    return m_context->running == 1 || m_context->finished == 1;
}

bool ReceiverRun::Finish(int steps, int64_t stepMs)
{
    m_finished = true;
    m_context->running = 0;
    // Clearing the marker and running both end the worker's loop; the shutdown below ends a
    // pending wait or read.
    m_context->magic = 0;
    m_context->socket->Shutdown();
    for (int step = 0; step < steps && m_context->finished == 0; ++step)
        WaitStep(m_context->clock, stepMs, m_context->pump);
    {
        std::lock_guard<std::mutex> lock(m_context->replyLock);
        m_context->reply = nullptr;
    }
    const bool ended = m_context->finished == 1;
    if (m_thread.joinable()) {
        // Only a worker that finished is joined. A detached one keeps its own shared_ptr, so the
        // context outlives it.
        if (ended)
            m_thread.join();
        else
            m_thread.detach();
    }
    return ended;
}
