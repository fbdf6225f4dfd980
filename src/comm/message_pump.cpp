/*
 * Keeps one process-wide hook in an atomic, so it can be set and read from different threads.
 * WaitPumping calls the hook between 1 ms sleeps until the requested time has passed on the given
 * clock.
 */
#include "comm/message_pump.h"

#include <atomic>

namespace {

std::atomic<MessagePumpHook> g_hook{nullptr};

}  // namespace

void SetMessagePumpHook(MessagePumpHook hook)
{
    g_hook.store(hook);
}

void WaitPumping(Clock& clock, int64_t ms)
{
    const int64_t start = clock.NowMs();
    // A do-while, so a wait of zero or less still runs one pass and one sleep.
    do {
        if (const MessagePumpHook hook = g_hook.load())
            hook();
        clock.SleepMs(1);
    } while (clock.NowMs() - start < ms);
}

void WaitStep(Clock& clock, int64_t ms, bool pump)
{
    if (pump)
        WaitPumping(clock, ms);
    else
        clock.SleepMs(ms);
}
