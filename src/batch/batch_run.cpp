/*
 * Keeps the per-device state of one batch run under one mutex, and drives the run on its own
 * thread. DriveRun runs each step through a JobRunner, runs the optional settle phase, and on
 * cancel fails any devices left awaiting. Conclude is the only place a device becomes Processed,
 * and the first word about a device wins. BatchRun owns the driver thread and the shared state;
 * its readers lock the same mutex, and TakeSummary hands out one summary per run.
 */
#include "batch/batch_run.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

constexpr int64_t kDriverPollMs = 20;
// The driver's own end comes after the runner's bounded wait.
constexpr int64_t kDriverEndWaitMs = kRunnerEndWaitMs + 1000;

// Waiting until its step begins, Running during the step, Awaiting after a step that expects a
// later word. Processed is final.
enum class DeviceState { Waiting, Running, Awaiting, Processed };

}  // namespace

class BatchRunState {
public:
    // Every outcome starts as kCancelled, so a device the run never reaches reads as cancelled in
    // Outcomes.
    BatchRunState(std::vector<DeviceRecord> devicesIn, std::shared_ptr<BatchObserver> observerIn)
        : devices(std::move(devicesIn)), observer(std::move(observerIn)), states(devices.size(), DeviceState::Waiting),
          outcomes(devices.size(), Failure(OutcomeCode::kCancelled))
    {
    }

    // Ends a device once; later words about it change nothing.
    void Conclude(size_t index, const Outcome& outcome)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            // An index out of range, or a device already processed, is ignored. A late report, a
            // settle Conclude or a cancel sweep therefore cannot count a device twice.
            if (index >= states.size() || states[index] == DeviceState::Processed)
                return;
            states[index] = DeviceState::Processed;
            outcomes[index] = outcome;
            ++processed;
            // Skips get their own count, and failures are listed in the order they arrive;
            // TakeSummary works out the successes from these.
            if (outcome.code == OutcomeCode::kSkipped)
                ++skipped;
            else if (!outcome.ok())
                failedOrder.push_back(index);
        }
        // The observer is told after the lock is released, so an observer that reads the run back
        // (Counts, Outcomes) does not block on this thread's lock.
        if (observer)
            observer->DeviceProcessed(index, outcome);
    }

    void SetState(size_t index, DeviceState state)
    {
        std::lock_guard<std::mutex> guard(lock);
        // Processed is never overwritten, so a step that a Report already ended is not revived.
        if (states[index] != DeviceState::Processed)
            states[index] = state;
    }

    bool IsAwaiting(size_t index) const
    {
        std::lock_guard<std::mutex> guard(lock);
        return states[index] == DeviceState::Awaiting;
    }

    std::vector<size_t> AwaitingIndices() const
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<size_t> indices;
        for (size_t i = 0; i < states.size(); ++i) {
            if (states[i] == DeviceState::Awaiting)
                indices.push_back(i);
        }
        return indices;
    }

    const std::vector<DeviceRecord> devices;
    const std::shared_ptr<BatchObserver> observer;
    std::stop_source stop;
    // These flags are read from other threads without the lock.
    std::atomic<bool> stepsEnded{false};
    std::atomic<bool> driverEnded{false};

    // Guards states, outcomes, failedOrder, skipped, processed and summaryTaken.
    mutable std::mutex lock;
    std::vector<DeviceState> states;
    std::vector<Outcome> outcomes;
    std::vector<size_t> failedOrder;
    size_t skipped = 0;  // neither succeeded nor failed
    size_t processed = 0;
    bool summaryTaken = false;
};

size_t BatchDeviceContext::total() const
{
    return m_run.devices.size();
}

void BatchDeviceContext::Notice(const std::string& text)
{
    if (m_run.observer)
        m_run.observer->Notice(index(), text);
}

void BatchDeviceContext::ExpectReport()
{
    m_run.SetState(index(), DeviceState::Awaiting);
}

void BatchSettleContext::Conclude(size_t index, const Outcome& outcome)
{
    m_run.Conclude(index, outcome);
}

void BatchSettleContext::Progress(size_t index, std::string line)
{
    if (m_run.observer)
        m_run.observer->DeviceProgress(index, {std::move(line), -1});
}

namespace {

// Turns the runner's news into the run's: a step's end processes its device unless the
// device awaits a later word.
class StepObserver final : public JobObserver {
public:
    explicit StepObserver(std::shared_ptr<BatchRunState> run) : m_run(std::move(run)) {}

    void DeviceStarted(size_t index) override
    {
        if (m_run->observer)
            m_run->observer->DeviceStarted(index);
    }
    void DeviceProgress(size_t index, const JobProgress& progress) override
    {
        if (m_run->observer)
            m_run->observer->DeviceProgress(index, progress);
    }
    // An awaiting device's placeholder Outcome{} is dropped here; only Report, settle or the
    // cancel sweep will end that device.
    void DeviceDone(size_t index, const Outcome& outcome) override
    {
        if (!m_run->IsAwaiting(index))
            m_run->Conclude(index, outcome);
    }

private:
    std::shared_ptr<BatchRunState> m_run;
};

void DriveRun(std::shared_ptr<BatchRunState> run, Clock& clock, size_t maxParallel, BatchStepWork step,
              BatchSettleWork settle)
{
    {
        JobRunner runner(clock, maxParallel);
        runner.Start(
            run->devices,
            [run, step](const DeviceRecord& device, DeviceJobContext& job) {
                run->SetState(job.index(), DeviceState::Running);
                BatchDeviceContext context(job, *run);
                DeviceStep result = step(device, context);
                // A step that asks to await after a cancel is not left hanging: it becomes a
                // kCancelled failure.
                if (result.kind == DeviceStep::Kind::Awaiting && !job.Cancelled()) {
                    run->SetState(job.index(), DeviceState::Awaiting);
                    return Outcome{};
                }
                if (result.kind == DeviceStep::Kind::Awaiting)
                    result.outcome = Failure(OutcomeCode::kCancelled);
                // The state goes back to Running even if ExpectReport had set Awaiting. DeviceDone
                // then concludes this outcome instead of ignoring it.
                run->SetState(job.index(), DeviceState::Running);
                return result.outcome;
            },
            std::make_shared<StepObserver>(run), run->stop.get_token());
        // Polls every 20 ms. Once a stop is seen, it makes one bounded wait and then leaves the
        // loop whatever the runner's state.
        while (!runner.WaitUntilDone(kDriverPollMs)) {
            if (run->stop.stop_requested() && !runner.WaitUntilDone(kRunnerEndWaitMs))
                break;  // the runner lets its last step end on its own
        }
    }
    // A cancelled run skips the settle phase.
    if (settle && !run->stop.stop_requested()) {
        BatchSettleContext context(*run, clock, run->stop.get_token());
        settle(context);
    }
    // Nothing waits for these any more: a cancelled run still ends, with them failed.
    if (run->stop.stop_requested()) {
        for (size_t index : run->AwaitingIndices())
            run->Conclude(index, Failure(OutcomeCode::kCancelled));
    }
    // stepsEnded is set only after settle and the cancel sweep. Until then Running is true and
    // TakeSummary gives nothing.
    run->stepsEnded = true;
    run->driverEnded = true;
}

}  // namespace

// A maxParallel of 0 becomes 1.
BatchRun::BatchRun(Clock& clock, size_t maxParallel) : m_clock(clock), m_maxParallel(std::max<size_t>(maxParallel, 1))
{
}

BatchRun::~BatchRun()
{
    Cancel();
    LetDriverGo();
}

void BatchRun::LetDriverGo()
{
    if (!m_driver.joinable())
        return;
    const int64_t start = m_clock.NowMs();
    // The driver gets at most kDriverEndWaitMs to finish. It is joined if it ended and detached if
    // not, leaving m_driver unjoinable either way.
    while (!m_state->driverEnded && m_clock.NowMs() - start < kDriverEndWaitMs)
        m_clock.SleepMs(kDriverPollMs);
    if (m_state->driverEnded)
        m_driver.join();
    else
        m_driver.detach();  // it holds the run's state and ends by itself
}

bool BatchRun::Start(std::vector<DeviceRecord> devices, BatchStepWork step, BatchSettleWork settle,
                     std::shared_ptr<BatchObserver> observer, std::stop_token ownerStop)
{
    // Refused while the previous run's driver has not set stepsEnded.
    if (Running())
        return false;
    LetDriverGo();
    auto state = std::make_shared<BatchRunState>(std::move(devices), std::move(observer));
    m_state = state;
    // A stop of the owner reaches the run for as long as the run lasts.
    auto link = std::make_shared<std::stop_callback<std::function<void()>>>(
        std::move(ownerStop), std::function<void()>([weak = std::weak_ptr<BatchRunState>(state)] {
            if (auto run = weak.lock())
                run->stop.request_stop();
        }));
    m_driver = std::jthread([state, link, &clock = m_clock, parallel = m_maxParallel, step = std::move(step),
                             settle = std::move(settle)] { DriveRun(state, clock, parallel, step, settle); });
    return true;
}

void BatchRun::Cancel()
{
    if (m_state)
        m_state->stop.request_stop();
}

bool BatchRun::Running() const
{
    // False before any Start, and false once the driver has set stepsEnded.
    return m_state && !m_state->stepsEnded;
}

bool BatchRun::WaitUntilStepsEnd(int64_t timeoutMs)
{
    const int64_t start = m_clock.NowMs();
    while (Running()) {
        if (m_clock.NowMs() - start >= timeoutMs)
            return false;
        m_clock.SleepMs(kDriverPollMs);
    }
    return true;
}

bool BatchRun::Report(const uint8_t (&mac)[6], uint32_t status)
{
    if (!m_state)
        return false;
    std::optional<size_t> found;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        // The match is the first awaiting device in list order with this MAC. A device not
        // awaiting, or already processed, never matches.
        for (size_t i = 0; i < m_state->devices.size() && !found; ++i) {
            if (m_state->states[i] == DeviceState::Awaiting && std::memcmp(m_state->devices[i].mac, mac, 6) == 0)
                found = i;
        }
    }
    if (!found)
        return false;
    // Status 0 is a success; any other status, such as 5, fails as kRefused with the text "status
    // 5". Conclude takes the lock again, and a device ended in between is ignored.
    m_state->Conclude(*found,
                      status == 0 ? Outcome{} : Failure(OutcomeCode::kRefused, "status " + std::to_string(status)));
    return true;
}

void BatchRun::FailAwaiting(const Outcome& outcome)
{
    if (!m_state)
        return;
    // The indices are taken first, then each device is concluded, so the lock is not held while
    // the observer is told.
    for (size_t index : m_state->AwaitingIndices())
        m_state->Conclude(index, outcome);
}

std::optional<BatchSummary> BatchRun::TakeSummary()
{
    if (!m_state || !m_state->stepsEnded)
        return std::nullopt;
    std::lock_guard<std::mutex> guard(m_state->lock);
    // Both conditions must hold. With no settle phase, one device still awaiting after the steps
    // end keeps this at nullopt until Report or FailAwaiting ends it.
    if (m_state->summaryTaken || m_state->processed < m_state->devices.size())
        return std::nullopt;
    m_state->summaryTaken = true;
    BatchSummary summary;
    summary.total = m_state->devices.size();
    summary.failed = m_state->failedOrder.size();
    summary.skipped = m_state->skipped;
    // For example, 5 devices with 1 failed and 1 skipped give 3 succeeded.
    summary.succeeded = summary.total - summary.failed - summary.skipped;
    // True if a stop was requested at any point, even one that came after every device was already
    // processed.
    summary.cancelled = m_state->stop.stop_requested();
    return summary;
}

BatchCounts BatchRun::Counts() const
{
    if (!m_state)
        return {};
    std::lock_guard<std::mutex> guard(m_state->lock);
    return {m_state->devices.size(), m_state->processed, m_state->failedOrder.size()};
}

std::vector<DeviceRecord> BatchRun::Devices() const
{
    // The device list is const after construction, so it is copied without the lock.
    return m_state ? m_state->devices : std::vector<DeviceRecord>{};
}

std::vector<DeviceRecord> BatchRun::FailedDevices() const
{
    if (!m_state)
        return {};
    std::lock_guard<std::mutex> guard(m_state->lock);
    std::vector<DeviceRecord> failed;
    for (size_t index : m_state->failedOrder)
        failed.push_back(m_state->devices[index]);
    return failed;
}

std::vector<Outcome> BatchRun::Outcomes() const
{
    if (!m_state)
        return {};
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->outcomes;
}

size_t BatchRun::AwaitingCount() const
{
    return m_state ? m_state->AwaitingIndices().size() : 0;
}

std::vector<DeviceRecord> KeepChecked(const std::vector<DeviceRecord>& devices, const std::vector<bool>& checked)
{
    std::vector<DeviceRecord> kept;
    // Stops at the shorter list; devices with no checked entry are left out.
    for (size_t i = 0; i < devices.size() && i < checked.size(); ++i) {
        if (checked[i])
            kept.push_back(devices[i]);
    }
    return kept;
}
