#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "support/test_clocks.h"

namespace {

std::vector<DeviceRecord> Devices(size_t count)
{
    std::vector<DeviceRecord> devices(count);
    for (size_t i = 0; i < count; ++i) {
        devices[i].mac[5] = static_cast<uint8_t>(i);
        devices[i].ipv4Address[3] = static_cast<uint8_t>(i);
    }
    return devices;
}

std::vector<uint8_t> LastOctets(const std::vector<DeviceRecord>& devices)
{
    std::vector<uint8_t> octets;
    for (const DeviceRecord& device : devices)
        octets.push_back(device.ipv4Address[3]);
    return octets;
}

class CountingObserver final : public BatchObserver {
public:
    void DeviceProcessed(size_t index, const Outcome&) override
    {
        std::lock_guard<std::mutex> guard(lock);
        processed.push_back(index);
    }
    std::mutex lock;
    std::vector<size_t> processed;
};

std::optional<BatchSummary> WaitForSummary(BatchRun& run)
{
    for (int i = 0; i < 10000; ++i) {
        if (auto summary = run.TakeSummary())
            return summary;
        FastClock().SleepMs(20);
    }
    return std::nullopt;
}

// Twelve devices, six at a time, every third one failing: one summary, the counts, and the
// failed devices in the order their failures were found; each device processed once.
TEST(BatchRun, OneSummaryPerRunWithTheFailedListInOrderOfDetection)
{
    BatchRun run(FastClock(), 6);
    auto observer = std::make_shared<CountingObserver>();
    std::atomic<int> atOnce{0}, mostAtOnce{0};
    ASSERT_TRUE(run.Start(
        Devices(12),
        [&](const DeviceRecord& device, BatchDeviceContext& context) {
            const int now = ++atOnce;
            mostAtOnce = std::max(mostAtOnce.load(), now);
            // Later devices fail sooner, so detection order differs from list order.
            context.Wait(100 * (12 - static_cast<int64_t>(context.index())));
            --atOnce;
            return device.ipv4Address[3] % 3 == 0 ? DeviceStep::Done(Failure(OutcomeCode::kRefused))
                                                  : DeviceStep::Done({});
        },
        {}, observer));
    const auto summary = WaitForSummary(run);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->total, 12u);
    EXPECT_EQ(summary->failed, 4u);
    EXPECT_EQ(summary->succeeded, 8u);
    EXPECT_FALSE(summary->cancelled);
    EXPECT_FALSE(run.TakeSummary()) << "a run gives one summary";
    EXPECT_LE(mostAtOnce.load(), 6);
    EXPECT_EQ(std::set<size_t>(observer->processed.begin(), observer->processed.end()).size(), 12u);
    EXPECT_EQ(observer->processed.size(), 12u);
    const std::vector<uint8_t> failed = LastOctets(run.FailedDevices());
    ASSERT_EQ(failed.size(), 4u);
    EXPECT_EQ(std::set<uint8_t>(failed.begin(), failed.end()), (std::set<uint8_t>{0, 3, 6, 9}));
    const auto at = [&](uint8_t octet) { return std::find(failed.begin(), failed.end(), octet) - failed.begin(); };
    EXPECT_LT(at(3), at(0)) << "device 3 failed 300 ms before device 0";
}

// Devices whose end comes by a tool report: the summary waits for every report; a report
// that comes before the step has even returned still counts; a stray or repeated report
// changes nothing; a non-zero status fails the device.
TEST(BatchRun, AwaitingDevicesEndByTheirReports)
{
    BatchRun run(FastClock(), 1);
    std::vector<DeviceRecord> devices = Devices(3);
    ASSERT_TRUE(run.Start(devices, [&](const DeviceRecord& device, BatchDeviceContext& context) {
        context.ExpectReport();
        if (context.index() == 0)
            run.Report(device.mac, 0);  // the tool answered at once
        return DeviceStep::Awaiting();
    }));
    ASSERT_TRUE(run.WaitUntilStepsEnd(5000));
    EXPECT_EQ(run.AwaitingCount(), 2u);
    EXPECT_FALSE(run.TakeSummary());
    const uint8_t stranger[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(run.Report(stranger, 0));
    EXPECT_FALSE(run.Report(devices[0].mac, 0)) << "a second report of the same device";
    EXPECT_TRUE(run.Report(devices[2].mac, 7));
    EXPECT_FALSE(run.TakeSummary());
    EXPECT_TRUE(run.Report(devices[1].mac, 0));
    const auto summary = run.TakeSummary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->failed, 1u);
    EXPECT_EQ(LastOctets(run.FailedDevices()), std::vector<uint8_t>{2});
}

// The tool went away: whatever still waits for a report fails, and the run reaches its summary.
TEST(BatchRun, FailAwaitingEndsTheRun)
{
    BatchRun run(FastClock(), 2);
    ASSERT_TRUE(run.Start(Devices(4), [](const DeviceRecord&, BatchDeviceContext& context) {
        context.ExpectReport();
        return DeviceStep::Awaiting();
    }));
    ASSERT_TRUE(run.WaitUntilStepsEnd(5000));
    run.FailAwaiting(Failure(OutcomeCode::kNoReply, "the tool ended"));
    const auto summary = run.TakeSummary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->failed, 4u);
}

// The settle phase runs after every step and ends the devices left waiting; the summary comes
// only after it, with what it concluded.
TEST(BatchRun, SettlePhaseEndsTheWaitingDevicesBeforeTheSummary)
{
    BatchRun run(FastClock(), 3);
    std::atomic<bool> settleRan{false};
    ASSERT_TRUE(run.Start(
        Devices(3), [](const DeviceRecord&, BatchDeviceContext&) { return DeviceStep::Awaiting(); },
        [&](BatchSettleContext& context) {
            EXPECT_TRUE(context.Wait(3000));
            context.Conclude(0, {});
            context.Conclude(1, Failure(OutcomeCode::kNoReply));
            context.Conclude(1, {});  // a device ends once
            context.Conclude(2, {});
            settleRan = true;
        }));
    const auto summary = WaitForSummary(run);
    ASSERT_TRUE(summary);
    EXPECT_TRUE(settleRan);
    EXPECT_EQ(summary->failed, 1u);
    EXPECT_EQ(LastOctets(run.FailedDevices()), std::vector<uint8_t>{1});
}

// Cancel in the middle: the running steps see the stop, devices not yet started and devices
// still waiting end as cancelled, and the run still reaches a summary that says so.
TEST(BatchRun, CancelEndsEveryDeviceAndTheRunStillSummarises)
{
    BatchRun run(FastClock(), 2);
    std::atomic<int> started{0};
    ASSERT_TRUE(run.Start(
        Devices(6),
        [&](const DeviceRecord&, BatchDeviceContext& context) {
            ++started;
            if (context.index() == 0) {
                context.ExpectReport();
                return DeviceStep::Awaiting();
            }
            return context.Wait(600000) ? DeviceStep::Done({}) : DeviceStep::Done(Failure(OutcomeCode::kCancelled));
        },
        [](BatchSettleContext& context) { context.Wait(600000); }));
    while (started < 2)
        FastClock().SleepMs(10);
    const int64_t realMs = RealMs([&] {
        run.Cancel();
        EXPECT_TRUE(run.WaitUntilStepsEnd(10000));
    });
    EXPECT_LT(realMs, 1000);
    const auto summary = run.TakeSummary();
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->cancelled);
    EXPECT_EQ(summary->total, 6u);
    EXPECT_EQ(summary->failed, 6u);
    EXPECT_LT(started.load(), 6);
}

// The Update Failed List's re-run: only the checked devices, in list order; the new run's
// counts and failed list are its own.
TEST(BatchRun, ReRunTakesOnlyTheCheckedFailedDevices)
{
    BatchRun run(FastClock(), 6);
    auto failOdd = [](const DeviceRecord& device, BatchDeviceContext&) {
        return device.ipv4Address[3] % 2 ? DeviceStep::Done(Failure(OutcomeCode::kTimedOut)) : DeviceStep::Done({});
    };
    ASSERT_TRUE(run.Start(Devices(6), failOdd));
    ASSERT_TRUE(WaitForSummary(run));
    std::vector<DeviceRecord> failed = run.FailedDevices();
    std::sort(failed.begin(), failed.end(),
              [](const DeviceRecord& a, const DeviceRecord& b) { return a.ipv4Address[3] < b.ipv4Address[3]; });
    ASSERT_EQ(LastOctets(failed), (std::vector<uint8_t>{1, 3, 5}));
    const auto kept = KeepChecked(failed, {true, false, true});
    ASSERT_TRUE(run.Start(kept, [](const DeviceRecord&, BatchDeviceContext&) { return DeviceStep::Done({}); }));
    const auto summary = WaitForSummary(run);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->total, 2u);
    EXPECT_EQ(summary->failed, 0u);
    EXPECT_EQ(LastOctets(run.Devices()), (std::vector<uint8_t>{1, 5}));
    EXPECT_TRUE(run.FailedDevices().empty());
}

// A run cannot start over one whose steps still go; destroying a run whose step ignores the
// stop returns within the bounded wait instead of hanging.
TEST(BatchRun, BusyRunRefusesAStartAndItsEndIsBounded)
{
    // The step outlives the test body's run: it holds its flags itself.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<bool>>(false);
    const int64_t realMs = RealMs([&] {
        BatchRun run(FastClock(), 1);
        ASSERT_TRUE(run.Start(Devices(1), [release, started](const DeviceRecord&, BatchDeviceContext&) {
            *started = true;
            while (!*release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return DeviceStep::Done({});
        }));
        while (!*started)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(
            run.Start(Devices(1), [](const DeviceRecord&, BatchDeviceContext&) { return DeviceStep::Done({}); }));
    });
    *release = true;
    // kRunnerEndWaitMs and the driver's own wait, on the 20-times clock.
    EXPECT_LT(realMs, 2000);
}

}  // namespace
