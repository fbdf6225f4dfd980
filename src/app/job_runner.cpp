/*
 * Runs one job's device work on a pool of jthreads that take device indices from a shared atomic
 * counter. All shared state lives in Job, held by shared_ptr by the runner and by every worker, so
 * a job survives a runner that detaches its workers. Results start as kCancelled and are replaced
 * under the lock as each device ends. The last worker to leave marks the job done and reports
 * JobDone. Cancel and the owner's stop both request the job's stop_source.
 */
#include "app/job_runner.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

namespace {

constexpr int64_t kDonePollMs = 10;

}  // namespace

struct JobRunner::Job {
    Job(Clock& clockIn, std::vector<DeviceRecord> devicesIn, DeviceWork workIn, std::shared_ptr<JobObserver> observerIn)
        : clock(clockIn), devices(std::move(devicesIn)), work(std::move(workIn)), observer(std::move(observerIn)),
          results(devices.size(), Failure(OutcomeCode::kCancelled))
    {
    }

    // Called by the stop_callback when the owner's stop is requested; the copied stop_source
    // shares the job's stop state, so this cancels the job.
    struct Forward {
        std::stop_source source;
        void operator()() { source.request_stop(); }
    };

    Clock& clock;
    const std::vector<DeviceRecord> devices;
    const DeviceWork work;
    const std::shared_ptr<JobObserver> observer;
    std::stop_source cancel;
    // Emplaced in Start after construction; it is destroyed with the Job, which removes the
    // callback from the owner's token.
    std::optional<std::stop_callback<Forward>> ownerLink;
    // Workers claim indices by atomic increment, so each device is worked on once.
    std::atomic<size_t> next{0};
    std::atomic<size_t> workersLeft{0};
    std::atomic<bool> done{false};

    mutable std::mutex lock;
    std::vector<Outcome> results;

    // A successful outcome counts as succeeded, kCancelled as cancelled, and any other failure as
    // failed.
    JobSummary Summary() const
    {
        std::lock_guard<std::mutex> guard(lock);
        JobSummary summary;
        summary.total = results.size();
        for (const Outcome& outcome : results) {
            if (outcome.ok())
                ++summary.succeeded;
            else if (outcome.code == OutcomeCode::kCancelled)
                ++summary.cancelled;
            else
                ++summary.failed;
        }
        return summary;
    }

    void End()
    {
        // Set before JobDone is delivered, so WaitUntilDone may return while the observer is still
        // being told.
        done = true;
        if (observer)
            observer->JobDone(Summary());
    }
};

namespace {

using Job = JobRunner::Job;

Outcome RunOne(Job& job, size_t index)
{
    // After a cancel, the remaining indices are still claimed but end here at once, without
    // DeviceStarted.
    if (job.cancel.stop_requested())
        return Failure(OutcomeCode::kCancelled);
    if (job.observer)
        job.observer->DeviceStarted(index);
    DeviceJobContext context(index, job.clock, job.cancel.get_token(), [&job, index](const JobProgress& progress) {
        if (job.observer)
            job.observer->DeviceProgress(index, progress);
    });
    return job.work(job.devices[index], context);
}

void WorkerBody(std::shared_ptr<Job> job)
{
    // With 3 devices and 2 workers, one takes 0 and the other 1; the first free worker takes 2,
    // and the next indices drawn, 3 and 4, end both loops.
    for (size_t index = job->next++; index < job->devices.size(); index = job->next++) {
        const Outcome outcome = RunOne(*job, index);
        {
            std::lock_guard<std::mutex> guard(job->lock);
            job->results[index] = outcome;
        }
        if (job->observer)
            job->observer->DeviceDone(index, outcome);
    }
    // Only the worker that brings the count to zero ends the job, so End runs once.
    if (--job->workersLeft == 0)
        job->End();
}

}  // namespace

// A maxParallel of 0 becomes 1.
JobRunner::JobRunner(Clock& clock, size_t maxParallel) : m_clock(clock), m_maxParallel(std::max<size_t>(maxParallel, 1))
{
}

JobRunner::~JobRunner()
{
    Cancel();
    WaitUntilDone(kRunnerEndWaitMs);
    Finish();
}

bool JobRunner::Start(std::vector<DeviceRecord> devices, DeviceWork work, std::shared_ptr<JobObserver> observer,
                      std::stop_token ownerStop)
{
    if (Busy())
        return false;
    // Joins the threads of the previous job, already ended, before m_job is replaced.
    Finish();
    m_job = std::make_shared<Job>(m_clock, std::move(devices), std::move(work), std::move(observer));
    // An owner token that is already stopped runs the callback at once, so every device ends
    // kCancelled. A default token has no stop state and never cancels.
    m_job->ownerLink.emplace(std::move(ownerStop), Job::Forward{m_job->cancel});
    // An empty device list starts no thread and ends at once with JobDone for a total of 0.
    const size_t workers = std::min(m_maxParallel, m_job->devices.size());
    if (workers == 0) {
        m_job->End();
        return true;
    }
    // Set before any thread starts, so a worker that finishes early cannot bring the count to zero
    // while others are still being created.
    m_job->workersLeft = workers;
    for (size_t i = 0; i < workers; ++i)
        m_workers.emplace_back([job = m_job] { WorkerBody(job); });
    return true;
}

void JobRunner::Cancel()
{
    if (m_job)
        m_job->cancel.request_stop();
}

bool JobRunner::Busy() const
{
    return m_job && !m_job->done;
}

bool JobRunner::WaitUntilDone(int64_t timeoutMs)
{
    const int64_t start = m_clock.NowMs();
    // Measured and slept on the runner's clock, in steps of kDonePollMs.
    while (Busy()) {
        if (m_clock.NowMs() - start >= timeoutMs)
            return false;
        m_clock.SleepMs(kDonePollMs);
    }
    return true;
}

std::vector<Outcome> JobRunner::Results() const
{
    if (!m_job)
        return {};
    std::lock_guard<std::mutex> guard(m_job->lock);
    return m_job->results;
}

JobSummary JobRunner::Summary() const
{
    return m_job ? m_job->Summary() : JobSummary{};
}

void JobRunner::Finish()
{
    // Decided once for all threads: when the job had not ended, every worker is detached even if
    // it ends while this loop runs.
    const bool ended = !Busy();
    for (std::jthread& worker : m_workers) {
        if (!worker.joinable())
            continue;
        if (ended)
            worker.join();
        else
            worker.detach();  // it holds the job and ends by itself
    }
    m_workers.clear();
}
