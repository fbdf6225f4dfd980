#pragma once
// A discovery engine's worker threads, the flags through which the engine sees them, and the
// stop every engine shares. Workers are never killed: each holds its own reference to the
// engine's state, so one that is still busy when its engine goes away is left to end by
// itself.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "platform/clock.h"

// What a worker tells its engine; written only by the worker itself.
struct WorkerFlags {
    std::atomic<int> running{0};
    std::atomic<int> finished{1};
    std::atomic<int> started{0};  // tells a worker that ran from one not yet begun
};

constexpr int kWorkerStartPollMs = 50;
constexpr int kWorkerStartPolls = 80;
constexpr int kWorkerStopPollMs = 30;
constexpr int kWorkerStopPolls = 150;

// Starts body(state, stop) unless the previous worker is still there, then waits (at most 80
// polls of 50 ms) for it to begin.
template <typename State>
void StartWorker(std::jthread& thread, WorkerFlags& flags, void (*body)(std::shared_ptr<State>, std::stop_token),
                 const std::shared_ptr<State>& state, std::stop_token stop, Clock& clock)
{
    if (thread.joinable()) {
        if (flags.finished != 1)
            return;  // still there
        thread.join();
    }
    flags.finished = 1;
    flags.running = 0;
    flags.started = 0;
    thread = std::jthread([body, state, stop] { body(state, stop); });
    for (int i = 0; i < kWorkerStartPolls && flags.started == 0; ++i)
        clock.SleepMs(kWorkerStartPollMs);
}

// Waits (at most 150 polls of 30 ms) for the worker to finish; one still busy is detached.
void WaitForWorker(std::jthread& thread, const WorkerFlags& flags, Clock& clock);

// One scan's stop for an engine's workers: requested by the engine's RequestStop or by the
// owner's token, whichever comes first.
class EngineStop {
public:
    // The stop of a new scan, linked to the owner's token.
    void Begin(std::stop_token owner);
    void Request() { m_source.request_stop(); }
    std::stop_token token() const { return m_source.get_token(); }

private:
    struct Forward {
        std::stop_source source;
        void operator()() { source.request_stop(); }
    };

    std::stop_source m_source;
    std::optional<std::stop_callback<Forward>> m_link;
};
