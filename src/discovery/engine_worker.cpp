#include "discovery/engine_worker.h"

void WaitForWorker(std::jthread& thread, const WorkerFlags& flags, Clock& clock)
{
    if (!thread.joinable())
        return;
    for (int i = 0; i < kWorkerStopPolls && flags.finished != 1; ++i)
        clock.SleepMs(kWorkerStopPollMs);
    if (flags.finished == 1)
        thread.join();
    else
        thread.detach();
}

void EngineStop::Begin(std::stop_token owner)
{
    // The old owner's link goes first, so that only the new owner reaches this scan.
    m_link.reset();
    // A stop already requested stays requested; a worker still running from an earlier scan
    // keeps the source it shares with this one, so RequestStop reaches it too.
    if (m_source.stop_requested())
        m_source = std::stop_source();
    m_link.emplace(std::move(owner), Forward{m_source});
}
