#pragma once
// A discovery engine's worker thread and the plain flags the engine and the worker poll.
// Workers are never killed: each holds its own reference to the engine's state, so one that
// is still busy when its engine goes away is left to end by itself.

#include <atomic>
#include <memory>
#include <thread>

#include "platform/clock.h"

struct WorkerFlags {
    std::atomic<int> running{0};
    std::atomic<int> finished{1};
    std::atomic<int> started{0};  // tells a worker that ran from one not yet begun
};

constexpr int kWorkerStartPollMs = 50;
constexpr int kWorkerStartPolls = 80;
constexpr int kWorkerStopPollMs = 30;
constexpr int kWorkerStopPolls = 150;

// Starts body(state) unless the previous worker is still there, then waits (at most 80 polls
// of 50 ms) for it to begin.
template <typename State>
void StartWorker(std::thread& thread, WorkerFlags& flags, void (*body)(std::shared_ptr<State>),
                 const std::shared_ptr<State>& state, Clock& clock)
{
    if (thread.joinable()) {
        if (flags.finished != 1)
            return;  // still there
        thread.join();
    }
    flags.finished = 1;
    flags.running = 0;
    flags.started = 0;
    thread = std::thread(body, state);
    for (int i = 0; i < kWorkerStartPolls && flags.started == 0; ++i)
        clock.SleepMs(kWorkerStartPollMs);
}

// Waits (at most 150 polls of 30 ms) for the worker to finish; one still busy is detached.
void WaitForWorker(std::thread& thread, const WorkerFlags& flags, Clock& clock);
