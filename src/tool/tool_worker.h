#pragma once
// The tool's worker thread: it takes the queued jobs one at a time, polling every 10 ms
// through the clock, until it is told to stop.

#include <memory>
#include <stop_token>
#include <thread>

#include "discovery/engine_worker.h"
#include "tool/tool_service.h"

constexpr int64_t kToolWorkerPollMs = 10;
// Stopping waits this many polls of kWorkerStopPollMs for the worker to end.
constexpr int kToolWorkerStopPolls = 200;

class ToolWorker {
public:
    ToolWorker(ToolService& service, Clock& clock);
    ~ToolWorker();
    ToolWorker(const ToolWorker&) = delete;
    ToolWorker& operator=(const ToolWorker&) = delete;

    // Starts the thread and waits (at most 80 polls of 50 ms) until it runs.
    void Start();
    bool running() const;
    // Asks it to stop and waits for it to end. False when it is still inside a job after the
    // wait; it is then left behind and whoever owns the service must not go away before the
    // process ends.
    bool Stop();

private:
    struct State {
        WorkerFlags flags;
        ToolService* service = nullptr;
        Clock* clock = nullptr;
    };
    static void Run(std::shared_ptr<State> state, std::stop_token stop);

    std::shared_ptr<State> m_state;
    std::stop_source m_stop;
    std::jthread m_thread;
};
