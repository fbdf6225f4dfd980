#pragma once
// One run of a batch job over the handed-over devices, the shape every batch job shares: the
// devices in list order, a step per device on the job runner (at most N at a time), then an
// optional settle phase (waits for devices that come back); the total, the processed count
// and the failed list; one summary per run, taken by whoever watches (the dialog's 500 ms
// timer, tavrin-cli's wait); the failed devices kept for the Update Failed List's re-run;
// a cancel that the steps honour between devices and inside their waits.
//
// A device's step either ends the device (Done) or leaves it awaiting a later word: a report
// from the maintenance tool (Report) or the settle phase (Conclude). A device counts as
// processed once, whichever way it ends; the summary comes when every device is processed
// and no step or settle phase still runs.
//
// The run's threads own the run's state through a shared pointer and reach no job object:
// a BatchRun destroyed while a step still runs cancels it, waits a bounded time and lets
// the step end on its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "app/job_runner.h"
#include "comm/outcome.h"
#include "discovery/store/device_record.h"
#include "platform/clock.h"

// What a device's step came to.
struct DeviceStep {
    enum class Kind { Done, Awaiting };
    Kind kind = Kind::Done;
    Outcome outcome;

    static DeviceStep Done(Outcome outcome) { return {Kind::Done, std::move(outcome)}; }
    // The device ends later, through BatchRun::Report or the settle phase's Conclude.
    static DeviceStep Awaiting() { return {Kind::Awaiting, {}}; }
};

class BatchRunState;

// What a device's step may do besides its requests: wait on the clock, report its progress
// line, and say that its end will come later.
class BatchDeviceContext {
public:
    BatchDeviceContext(DeviceJobContext& job, BatchRunState& run) : m_job(job), m_run(run) {}

    size_t index() const { return m_job.index(); }
    // The number of devices in the run.
    size_t total() const;
    Clock& clock() { return m_job.clock(); }
    const std::stop_token& stop() const { return m_job.stop(); }
    bool Cancelled() const { return m_job.Cancelled(); }
    bool Wait(int64_t ms) { return m_job.Wait(ms); }
    // The device's progress line (UTF-8) and, where known, a percentage.
    void Progress(std::string line, int percent = -1) { m_job.Progress({std::move(line), percent}); }
    // A message that replaces the whole status text ("Network error 27", "OK").
    void Notice(const std::string& text);
    // Call before sending what a report will answer (a tool job), so that a report arriving
    // at once already finds the device waiting for it; then return DeviceStep::Awaiting().
    void ExpectReport();

private:
    DeviceJobContext& m_job;
    BatchRunState& m_run;
};

using BatchStepWork = std::function<DeviceStep(const DeviceRecord& device, BatchDeviceContext& context)>;

// The settle phase's hold on the run: it ends devices that were left awaiting.
class BatchSettleContext {
public:
    BatchSettleContext(BatchRunState& run, Clock& clock, std::stop_token stop)
        : m_run(run), m_clock(clock), m_stop(std::move(stop))
    {
    }
    Clock& clock() { return m_clock; }
    const std::stop_token& stop() const { return m_stop; }
    bool Wait(int64_t ms) { return SleepUnlessStopped(m_clock, ms, m_stop); }
    void Conclude(size_t index, const Outcome& outcome);
    void Progress(size_t index, std::string line);

private:
    BatchRunState& m_run;
    Clock& m_clock;
    std::stop_token m_stop;
};

// Runs after every device's step, on the run's own thread; returns when nothing is left to
// wait for or the stop is requested.
using BatchSettleWork = std::function<void(BatchSettleContext& context)>;

struct BatchCounts {
    size_t total = 0;
    size_t processed = 0;
    size_t failed = 0;
};

struct BatchSummary {
    size_t total = 0;
    size_t succeeded = 0;  // total - failed - skipped
    size_t failed = 0;
    size_t skipped = 0;      // nothing was sent to them (Skipped)
    bool cancelled = false;  // the run was cancelled before every device was processed
};

// Told from the run's threads; an observer that draws passes the news to its own thread.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    virtual void DeviceStarted(size_t /*index*/) {}
    virtual void DeviceProgress(size_t /*index*/, const JobProgress& /*progress*/) {}
    // Once per device, when it is processed (also for a device cancelled before its step).
    virtual void DeviceProcessed(size_t /*index*/, const Outcome& /*outcome*/) {}
    virtual void Notice(size_t /*index*/, const std::string& /*text*/) {}
};

class BatchRun {
public:
    // maxParallel: how many devices' steps run at once (at least 1).
    BatchRun(Clock& clock, size_t maxParallel);
    // Cancels a run still going and waits for it at most kRunnerEndWaitMs.
    ~BatchRun();
    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    // Starts a run over devices (a re-run passes the devices kept from the failed list);
    // false, and nothing started, while a run still has steps going. ownerStop (the
    // window's lifetime) cancels as Cancel does.
    bool Start(std::vector<DeviceRecord> devices, BatchStepWork step, BatchSettleWork settle = {},
               std::shared_ptr<BatchObserver> observer = {}, std::stop_token ownerStop = {});
    void Cancel();
    // Steps or the settle phase still run.
    bool Running() const;
    // Waits on the clock until no step runs any more; false when timeoutMs passed first.
    bool WaitUntilStepsEnd(int64_t timeoutMs);

    // The first device awaiting a report with this MAC ends: failed unless status is 0. False
    // when no device awaits one (a stray or repeated report changes nothing).
    bool Report(const uint8_t (&mac)[6], uint32_t status);
    // Every device still awaiting a report fails with outcome (the tool went away).
    void FailAwaiting(const Outcome& outcome);

    // The summary of the run, once: when every device is processed and no step runs.
    std::optional<BatchSummary> TakeSummary();

    BatchCounts Counts() const;
    // The devices of the current run, in list order.
    std::vector<DeviceRecord> Devices() const;
    // The failed devices, in the order their failures were found.
    std::vector<DeviceRecord> FailedDevices() const;
    // One outcome per device of the current run (kCancelled for one not processed yet).
    std::vector<Outcome> Outcomes() const;
    // Number of devices awaiting a report or the settle phase.
    size_t AwaitingCount() const;

private:
    Clock& m_clock;
    size_t m_maxParallel;
    std::shared_ptr<BatchRunState> m_state;
    std::jthread m_driver;
    void LetDriverGo();
};

// The devices whose rows stayed checked in the Update Failed List, in list order.
std::vector<DeviceRecord> KeepChecked(const std::vector<DeviceRecord>& devices, const std::vector<bool>& checked);
