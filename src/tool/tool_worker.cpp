/*
 * Runs ToolService::WorkOnce in a loop on a thread of its own, sleeping kToolWorkerPollMs between
 * rounds, until a stop is requested. The thread holds its own shared pointer to State, so the
 * flags and pointers it reads outlive a detached thread.
 */
#include "tool/tool_worker.h"

ToolWorker::ToolWorker(ToolService& service, Clock& clock) : m_state(std::make_shared<State>())
{
    m_state->service = &service;
    m_state->clock = &clock;
}

ToolWorker::~ToolWorker()
{
    Stop();
}

void ToolWorker::Start()
{
    // A fresh stop source for each start, so a stop requested earlier does not end the new thread
    // at once.
    m_stop = std::stop_source();
    StartWorker(m_thread, m_state->flags, &ToolWorker::Run, m_state, m_stop.get_token(), *m_state->clock);
}

bool ToolWorker::running() const
{
    return m_state->flags.running != 0;
}

void ToolWorker::Run(std::shared_ptr<State> state, std::stop_token stop)
{
    state->flags.finished = 0;
    state->flags.running = 1;
    state->flags.started = 1;
    while (!stop.stop_requested()) {
        state->service->WorkOnce();
        state->clock->SleepMs(kToolWorkerPollMs);
    }
    state->flags.running = 0;
    state->flags.finished = 1;
}

bool ToolWorker::Stop()
{
    if (!m_thread.joinable())
        return true;
    m_stop.request_stop();
    for (int i = 0; i < kToolWorkerStopPolls && m_state->flags.finished == 0; ++i)
        m_state->clock->SleepMs(kWorkerStopPollMs);
    // Run sets finished only after its loop ends, so zero here means a job is still running.
    if (m_state->flags.finished == 0) {
        m_thread.detach();
        return false;
    }
    m_thread.join();
    return true;
}
