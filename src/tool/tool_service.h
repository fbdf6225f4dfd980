#pragma once
// What the maintenance tool does, without its event loop: the job and result queues under one
// mutex, the worker's step, the result tick, the session counter, the upgrade entries and the
// library's events, the search reports. The loop (tool_dialog.h) calls it; tests call it
// directly with a scripted library, outlet and clock.
//
// Departures from the tool as first written, each for a fault it had:
// - every queued job keeps its own code and every result the code of its job, so a mixed
//   queue is never handled or reported as the last message's kind;
// - every job checks the device's MAC before it writes, and a MAC-mismatch job of any kind is
//   tried at most kMacMismatchTries times, kMacMismatchRetryGapMs apart, behind the other
//   jobs, then reported with kStatusMacMismatch;
// - an upgrade entry keeps its own kind, its result carries its MAC also at event 0, a failed
//   upgrade (library event 6) is reported, and a finished entry is removed and its session
//   closed;
// - a web package is not reported at 100 %: its result waits for the device's end, so a
//   device that fails it after 100 % is reported as failed; only a device that goes quiet
//   after 100 % counts as done;
// - while nothing is queued or under way, the caller's window is looked for every
//   kIdleCallerCheckTicks ticks and the tool closes when it is gone;
// - the end of a search closes the tool only after every job it holds has sent its result;
// - searches and jobs are taken only from the process that holds the caller's window;
// - a search's device reports go to the caller together, over one connection, tried twice;
// - no library call runs under the lock, so a slow or hostile device never holds up the loop
//   (results, close requests, the caller check); an ended upgrade's session is closed by the
//   worker, and events that come before an upgrade's start has returned wait for it.

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "app/tool_records.h"
#include "platform/clock.h"
#include "tool/harlan_api.h"

constexpr uint32_t kSearchTimeLimitMs = 5000;
constexpr int kSearchReportSendTries = 2;
constexpr int kMacMismatchTries = 5;
constexpr int64_t kMacMismatchRetryGapMs = 1000;
constexpr int kIdleCallerCheckTicks = 8;
// Bounds on what a caller can pile up; more jobs are answered at once with a failure.
constexpr size_t kMaxQueuedJobs = 1024;
constexpr uint32_t kStatusQueueFull = HARLAN_ERR_BUSY;
// Events the library reports for an upgrade before its start has returned, kept until then.
constexpr size_t kMaxEarlyEvents = 64;

// How the tool reaches outside itself.
class ToolOutlet {
public:
    virtual ~ToolOutlet() = default;
    virtual bool CallerExists(const std::u16string& title) = 0;
    // Whether pid is the process that holds the caller's window.
    virtual bool IsCallerProcess(const std::u16string& title, int64_t pid) = 0;
    virtual void SendToCaller(const std::u16string& title, uint32_t code, std::span<const uint8_t> payload) = 0;
    // Several messages at once, over one connection; false when they were not all handed over.
    virtual bool SendAllToCaller(const std::u16string& title, uint32_t code,
                                 const std::vector<std::vector<uint8_t>>& payloads) = 0;
    virtual void RaiseCaller(const std::u16string& title) = 0;
    // Asks the tool's own loop to shut down, as WM_CLOSE to its dialog does.
    virtual void CloseTool() = 0;
};

// One device of a search, as the library's callback reports it.
struct SearchReport {
    std::string name;  // GBK
    std::string address;
    MacBytes mac{};
    uint16_t httpPort = 0;
    uint16_t controlPort = 0;
    std::string subnetMask;
    std::string gateway;
    uint32_t total = 0;
    uint32_t firmwareVersion = 0;
};

struct UpgradeEntry {
    MacBytes mac{};
    uint32_t handle = 0;  // 0 until the upgrade runs
    std::string address;
    int32_t progress = 0;  // 100 once the library reported completion
    uint32_t kind = 0;
};

struct QueuedJob {
    uint32_t code = 0;
    ToolJob job;
    int tries = 0;
    int64_t notBeforeMs = 0;
};

struct QueuedResult {
    uint32_t code = 0;
    ToolResult result;
};

class ToolService {
public:
    ToolService(HarlanApi& api, ToolOutlet& outlet, Clock& clock, std::u16string callerTitle);

    const std::u16string& callerTitle() const { return m_callerTitle; }
    // What the library calls back with the devices of a search.
    void SetSearchCallback(HarlanSearchCallback callback) { m_searchCallback = callback; }

    // A window message to the tool (WM_COPYDATA): a search starts at once, jobs are queued.
    // Only the caller's process may ask; senderPid is the sender as the kernel knows it.
    void OnMessage(uint32_t code, std::span<const uint8_t> payload, int64_t senderPid);
    // The worker's step: closes the sessions of ended upgrades and handles the first queued
    // job that is due, if any, with the library called outside the lock. True when it did
    // anything.
    bool WorkOnce();
    // Timer 1: sends at most one result to the caller, or closes the tool when the caller has gone.
    void OnTick();
    // A library event (code, data[0] handle, data[1] status, data[2] percent).
    void OnLibraryEvent(uint32_t eventCode, const std::array<uint32_t, HARLAN_EVENT_DATA_COUNT>& data);
    // Reports are gathered and handed to the caller together once the last has come, so that
    // a burst of them cannot overrun the caller's connections.
    void OnSearchDevice(const SearchReport& report);
    // Device reports of searches that could not be handed to the caller, even after a retry.
    size_t undeliveredReports() const { return m_undeliveredReports; }
    // Empties both queues and the upgrade entries, as the shut-down does before NetCleanup.
    void ClearQueues();

    // For tests and diagnostics.
    uint32_t sessionCounter() const;
    size_t queuedJobs() const;
    size_t queuedResults() const;
    std::vector<UpgradeEntry> upgradeEntries() const;

private:
    // The job's library calls, made without the lock; its status.
    uint32_t Handle(const QueuedJob& queued, uint32_t& sessionCounter);
    // Under the lock: the job's result, or its next try.
    void Conclude(QueuedJob queued, uint32_t status);
    // The upgrade's start status; on 0 its entry holds the session.
    uint32_t StartFirmwareUpdate(const ToolJob& job, uint32_t& sessionCounter);
    // Under the lock.
    void ApplyEvent(uint32_t eventCode, const std::array<uint32_t, HARLAN_EVENT_DATA_COUNT>& data);
    void ReplayEarlyEvents(uint32_t handle);
    void QueueResult(uint32_t code, const MacBytes& mac, uint32_t status);
    // Removes the entry; the worker closes its session.
    void EndUpgrade(std::vector<UpgradeEntry>::iterator entry);
    void CheckIdleCaller();
    // Nothing queued, under way or waiting to be sent.
    bool Idle() const;
    // The end of a search closes the tool, but only once every job taken has its result out.
    void CloseWhenIdle();
    void CloseIfDone();

    HarlanApi& m_api;
    ToolOutlet& m_outlet;
    Clock& m_clock;
    const std::u16string m_callerTitle;
    HarlanSearchCallback m_searchCallback = nullptr;

    // The queues, the entries and the counter; never held during a library call.
    mutable std::mutex m_lock;
    std::deque<QueuedJob> m_jobs;
    std::deque<QueuedResult> m_results;
    std::vector<UpgradeEntry> m_upgrades;
    uint32_t m_sessionCounter = 0;
    int m_jobsUnderWay = 0;
    struct EarlyEvent {
        uint32_t code;
        std::array<uint32_t, HARLAN_EVENT_DATA_COUNT> data;
    };
    std::vector<EarlyEvent> m_earlyEvents;
    std::vector<uint32_t> m_pendingLogouts;

    // The loop's own: never touched by the worker.
    bool m_inTick = false;
    int m_idleTicks = 0;
    uint32_t m_searchReports = 0;
    std::vector<std::vector<uint8_t>> m_searchBatch;
    size_t m_undeliveredReports = 0;
    bool m_closeWhenIdle = false;
};
