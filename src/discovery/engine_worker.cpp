#include "discovery/engine_worker.h"

void WaitForWorker(std::thread& thread, const WorkerFlags& flags, Clock& clock)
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
