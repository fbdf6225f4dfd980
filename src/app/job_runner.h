#pragma once
// Per-device work off the window's thread: one job over a list of devices, at most N of them
// at a time, each device's steps run by a work function that may wait on the clock, with a
// result per device and a cancel that is honoured between steps and inside waits. The window
// and tavrin-cli start jobs and observe them; Apply is one, the batch jobs are the others.
//
// Workers are never killed: they share the job's state through a shared pointer, so a
// runner destroyed while a device's step still runs cancels it, waits a bounded time and
// leaves the worker to end on its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "comm/outcome.h"
#include "discovery/store/device_record.h"
#include "platform/clock.h"

// What one device's work has reached: a short step text (UTF-8) and, where it can tell, a
// percentage (-1 when it cannot).
struct JobProgress {
    std::string step;
    int percent = -1;
};

// What a device's work gets besides the device: the stop, the clock and the progress report.
class DeviceJobContext {
public:
    DeviceJobContext(size_t index, Clock& clock, std::stop_token stop, std::function<void(const JobProgress&)> report)
        : m_index(index), m_clock(clock), m_stop(std::move(stop)), m_report(std::move(report))
    {
    }

    // The device's place in the job's list.
    size_t index() const { return m_index; }
    Clock& clock() { return m_clock; }
    // Requested by the job's Cancel and by the owner's stop.
    const std::stop_token& stop() const { return m_stop; }
    bool Cancelled() const { return m_stop.stop_requested(); }
    // Waits ms on the clock; false, and at once, when the job is cancelled meanwhile.
    bool Wait(int64_t ms) { return SleepUnlessStopped(m_clock, ms, m_stop); }
    void Progress(const JobProgress& progress) const
    {
        if (m_report)
            m_report(progress);
    }

private:
    size_t m_index;
    Clock& m_clock;
    std::stop_token m_stop;
    std::function<void(const JobProgress&)> m_report;
};

// One device's steps; returns how the device fared. A work function returns kCancelled
// (or anything else) when its context's stop is requested.
using DeviceWork = std::function<Outcome(const DeviceRecord& device, DeviceJobContext& context)>;

struct JobSummary {
    size_t total = 0;
    size_t succeeded = 0;
    size_t failed = 0;     // the work returned a failure other than kCancelled
    size_t cancelled = 0;  // cancelled in its steps, or never started because of the cancel
};

// Told from the runner's threads; an observer that draws must pass the news to its own
// thread. It may outlive the runner (workers hold it), so it checks its own lifetime.
class JobObserver {
public:
    virtual ~JobObserver() = default;
    virtual void DeviceStarted(size_t /*index*/) {}
    virtual void DeviceProgress(size_t /*index*/, const JobProgress& /*progress*/) {}
    virtual void DeviceDone(size_t /*index*/, const Outcome& /*outcome*/) {}
    // Once, after the last device.
    virtual void JobDone(const JobSummary& /*summary*/) {}
};

class JobRunner {
public:
    // maxParallel: how many devices are worked on at once (at least 1).
    JobRunner(Clock& clock, size_t maxParallel);
    // Cancels a job still running and waits for it at most kRunnerEndWaitMs.
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Starts the work on every device; false (and nothing started) while a job still runs.
    // ownerStop (the window's lifetime, say) cancels the job as Cancel does.
    bool Start(std::vector<DeviceRecord> devices, DeviceWork work, std::shared_ptr<JobObserver> observer = {},
               std::stop_token ownerStop = {});
    void Cancel();
    bool Busy() const;
    // Waits on the clock until the job has ended; false when timeoutMs passed first.
    bool WaitUntilDone(int64_t timeoutMs);
    // One outcome per device of the last job, in list order (kCancelled for a device whose
    // work never started); complete once the job has ended.
    std::vector<Outcome> Results() const;
    JobSummary Summary() const;

    struct Job;

private:
    void Finish();

    Clock& m_clock;
    size_t m_maxParallel;
    std::shared_ptr<Job> m_job;
    std::vector<std::jthread> m_workers;
};

// How long a runner's end waits for a step still running before leaving it behind.
constexpr int64_t kRunnerEndWaitMs = 3000;
