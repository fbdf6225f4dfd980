/*
 * Checks JobRunner, which runs a job on each device of a list on a bounded number of worker
 * threads, reports each device's start, progress and end to an observer, then a summary. Its waits
 * run on the given clock and end early on Cancel, on the owner's stop token, or when the runner is
 * destroyed.
 */
#include "app/job_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "support/test_clocks.h"

namespace {

// Each device gets a distinct last MAC byte equal to its index, which the jobs use to tell devices
// apart.
std::vector<DeviceRecord> Devices(size_t count)
{
    std::vector<DeviceRecord> devices(count);
    for (size_t i = 0; i < count; ++i)
        devices[i].mac[5] = static_cast<uint8_t>(i);
    return devices;
}

// Everything the runner told, in the order it came.
class NotingObserver final : public JobObserver {
public:
    void DeviceStarted(size_t index) override { Note("started " + std::to_string(index)); }
    void DeviceProgress(size_t index, const JobProgress& progress) override
    {
        Note("progress " + std::to_string(index) + " " + progress.step + " " + std::to_string(progress.percent));
    }
    void DeviceDone(size_t index, const Outcome& outcome) override
    {
        Note("done " + std::to_string(index) + (outcome.ok() ? " ok" : " failed"));
    }
    void JobDone(const JobSummary& summary) override
    {
        // Callbacks arrive from worker threads, so notes and the summary are taken under the lock;
        // JobDone adds no note.
        std::lock_guard<std::mutex> guard(lock);
        ++jobsDone;
        last = summary;
    }
    std::vector<std::string> Notes()
    {
        std::lock_guard<std::mutex> guard(lock);
        return notes;
    }

    std::mutex lock;
    std::vector<std::string> notes;
    int jobsDone = 0;
    JobSummary last;

private:
    void Note(std::string text)
    {
        std::lock_guard<std::mutex> guard(lock);
        notes.push_back(std::move(text));
    }
};

TEST(JobRunner, WorksOnAtMostNDevicesAtOnceAndReportsEachOne)
{
    ScaledClock clock(100);
    JobRunner runner(clock, 2);
    auto observer = std::make_shared<NotingObserver>();
    std::atomic<int> atOnce{0};
    std::atomic<int> most{0};
    ASSERT_TRUE(runner.Start(
        Devices(6),
        [&](const DeviceRecord& device, DeviceJobContext& context) {
            const int now = ++atOnce;
            // Raises most to the highest count seen at once; compare_exchange_weak reloads seen on
            // failure, so the loop ends once most is at least now.
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            context.Progress({"set", 50});
            context.Wait(2000);  // 20 ms of real time
            --atOnce;
            return device.mac[5] == 4 ? Failure(OutcomeCode::kTimedOut, "device 4") : Outcome{};
        },
        observer));
    // A second Start while the first job is still running is refused.
    EXPECT_FALSE(runner.Start(Devices(1), [](const DeviceRecord&, DeviceJobContext&) { return Outcome{}; }));
    ASSERT_TRUE(runner.WaitUntilDone(60000));

    EXPECT_EQ(most, 2);
    const std::vector<Outcome> results = runner.Results();
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(results[4].code, OutcomeCode::kTimedOut);
    EXPECT_TRUE(results[5].ok());
    EXPECT_EQ(observer->jobsDone, 1);
    // Only device 4 fails, so six devices give five successes and one failure.
    EXPECT_EQ(observer->last.succeeded, 5u);
    EXPECT_EQ(observer->last.failed, 1u);
    const auto notes = observer->Notes();
    for (const char* expected : {"started 3", "progress 3 set 50", "done 3 ok", "done 4 failed"})
        EXPECT_NE(std::find(notes.begin(), notes.end(), expected), notes.end()) << expected;
    EXPECT_EQ(notes.size(), 18u);  // started, progress and done for each device
}

// A cancel ends the waits under way at once and leaves the devices not begun undone; the
// owner's stop (the window closing) does the same.
TEST(JobRunner, CancelIsHonouredInsideWaitsAndBetweenDevices)
{
    for (const bool byOwner : {false, true}) {
        SCOPED_TRACE(byOwner ? "owner's stop" : "Cancel");
        // One worker and a 60-second wait at real speed keep the first device waiting when the
        // stop comes, with the other two not begun.
        JobRunner runner(RealSpeedClock(), 1);
        std::stop_source windowClosed;
        std::atomic<int> begun{0};
        ASSERT_TRUE(runner.Start(
            Devices(3),
            [&](const DeviceRecord&, DeviceJobContext& context) {
                ++begun;
                return context.Wait(60000) ? Outcome{} : Failure(OutcomeCode::kCancelled);
            },
            {}, windowClosed.get_token()));
        // Spins until the worker has entered the first job, so the stop lands inside its wait
        // rather than before any device starts.
        while (begun == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t realMs = RealMs([&] {
            if (byOwner)
                windowClosed.request_stop();
            else
                runner.Cancel();
            EXPECT_TRUE(runner.WaitUntilDone(5000));
        });
        EXPECT_LT(realMs, 1000);
        EXPECT_EQ(begun, 1);
        // All three count as cancelled: the device whose wait was cut short, which returns
        // kCancelled, and the two never begun.
        EXPECT_EQ(runner.Summary().cancelled, 3u);
    }
}

TEST(JobRunner, ARunnerGoneWhileAStepRunsCancelsItAndEndsInBoundedTime)
{
    std::atomic<bool> sawCancel{false};
    const int64_t realMs = RealMs([&] {
        JobRunner runner(RealSpeedClock(), 1);
        runner.Start(Devices(1), [&](const DeviceRecord&, DeviceJobContext& context) {
            context.Wait(60000);
            sawCancel = context.Cancelled();
            return Outcome{};
        });
        // Gives the worker time to enter its wait; the runner then goes out of scope while the
        // step is still waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    // Destruction has to cancel the running wait and return within kRunnerEndWaitMs, and the step
    // has to see Cancelled() as true afterwards.
    EXPECT_LT(realMs, kRunnerEndWaitMs);
    EXPECT_TRUE(sawCancel);
}

}  // namespace
