/*
 * Holds the tool's state between the event-loop thread and the worker thread. The loop feeds
 * OnMessage, OnLibraryEvent, OnSearchDevice and OnTick. The worker calls WorkOnce, which takes one
 * due job under m_lock, runs its library calls without the lock, then concludes it under the lock
 * again. Results leave one per tick through the outlet. An upgrade keeps an entry until a done or
 * failed event queues its result and hands its session to the worker to log out. The tool asks to
 * close when a finished search leaves nothing pending, or when the caller's window is gone.
 */
#include "tool/tool_service.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "tool/tool_jobs.h"

namespace {

// The search callback has no context of its own, and the library runs one search at a time.
constexpr uint32_t kSearchRunning = HARLAN_ERR_BUSY;

// A web package is in once the device reports 100 %, and some devices never say more: their
// silence then is no failure. A status the device itself sends is always its result.
uint32_t FailedUpgradeStatus(const UpgradeEntry& entry, uint32_t status)
{
    // A web entry at 100 that ends in a timeout reports 0; the same timeout at 50 is reported as
    // is, and a failure that carries status 0 becomes HARLAN_ERR_UPGRADE.
    if (entry.kind == HARLAN_UPGRADE_WEB && entry.progress == 100 && status == HARLAN_ERR_TIMEOUT)
        return 0;
    return status != 0 ? status : static_cast<uint32_t>(HARLAN_ERR_UPGRADE);
}

}  // namespace

ToolService::ToolService(HarlanApi& api, ToolOutlet& outlet, Clock& clock, std::u16string callerTitle)
    : m_api(api), m_outlet(outlet), m_clock(clock), m_callerTitle(std::move(callerTitle))
{
}

void ToolService::OnMessage(uint32_t code, std::span<const uint8_t> payload, int64_t senderPid)
{
    // Any process of the user can write to the tool's socket; only the caller gives it work.
    if ((code == TOOL_SEARCH || IsToolJobCode(code)) && !m_outlet.IsCallerProcess(m_callerTitle, senderPid))
        return;
    if (code == TOOL_SEARCH) {
        // No search is started for a caller whose window has gone.
        if (!m_outlet.CallerExists(m_callerTitle))
            return;
        m_outlet.RaiseCaller(m_callerTitle);
        // Reset before the search starts, since its reports are counted against the total they
        // carry.
        m_searchReports = 0;
        m_searchBatch.clear();
        const auto status = static_cast<uint32_t>(m_api.SearchDevices(kSearchTimeLimitMs, m_searchCallback));
        // A search that cannot run says why, so that the caller does not take it for an empty
        // network, and ends the tool as an empty one does.
        if (status != 0 && status != kSearchRunning) {
            // The zero MAC marks the result as the search's failure, not a device's.
            const auto bytes = EncodeToolResult({MacBytes{}, status});
            m_outlet.SendToCaller(m_callerTitle, TOOL_SEARCH, bytes);
            CloseWhenIdle();
        }
        return;
    }
    if (!IsToolJobCode(code))
        return;
    const auto job = DecodeToolJob(payload);
    if (!job)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // A full queue answers the job at once, so the caller still gets one result per job.
    if (m_jobs.size() >= kMaxQueuedJobs) {
        m_results.push_back({code, {job->mac, kStatusQueueFull}});
        return;
    }
    // Zero tries and time 0 make the new job due at once.
    m_jobs.push_back({code, *job, 0, 0});
}

bool ToolService::WorkOnce()
{
    std::vector<uint32_t> logouts;
    std::optional<QueuedJob> queued;
    uint32_t counter = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The pending logouts are taken under the lock and made after it is released.
        logouts.swap(m_pendingLogouts);
        const int64_t now = m_clock.NowMs();
        // The first due job in queue order is taken: a retried job with a later time is passed
        // over until its gap has run out.
        const auto due =
            std::find_if(m_jobs.begin(), m_jobs.end(), [now](const QueuedJob& job) { return job.notBeforeMs <= now; });
        if (due != m_jobs.end()) {
            queued = *due;
            m_jobs.erase(due);
            // Counted so that Idle stays false while the job runs between the two locks, and a
            // finished search cannot close the tool mid-job.
            ++m_jobsUnderWay;
            // The counter is copied out, advanced by the job's logins outside the lock, and stored
            // back afterwards.
            counter = m_sessionCounter;
        }
    }
    // Library calls run outside the lock: a device that takes its time must not hold up the
    // loop's results, close requests and caller checks.
    for (const uint32_t handle : logouts)
        m_api.Logout(handle);
    if (!queued)
        return !logouts.empty();
    const uint32_t status = Handle(*queued, counter);
    std::lock_guard<std::mutex> guard(m_lock);
    m_sessionCounter = counter;
    --m_jobsUnderWay;
    Conclude(std::move(*queued), status);
    return true;
}

uint32_t ToolService::Handle(const QueuedJob& queued, uint32_t& sessionCounter)
{
    switch (queued.code) {
    case TOOL_SET_NETWORK:
        return RunSetNetwork(m_api, queued.job, sessionCounter);
    case TOOL_SET_DEFAULT:
        return RunSetDefault(m_api, queued.job, sessionCounter);
    case TOOL_FW_UPDATE:
        return StartFirmwareUpdate(queued.job, sessionCounter);
    default:
        // A job code without its own case is concluded with status 0.
        return 0;
    }
}

void ToolService::Conclude(QueuedJob queued, uint32_t status)
{
    if (!IsToolJobCode(queued.code))
        return;
    // With kMacMismatchTries 5, the first four mismatches requeue the job kMacMismatchRetryGapMs
    // (1000 ms) later, and the fifth is reported.
    ++queued.tries;
    if (status == kStatusMacMismatch && queued.tries < kMacMismatchTries) {
        queued.notBeforeMs = m_clock.NowMs() + kMacMismatchRetryGapMs;
        m_jobs.push_back(std::move(queued));
        return;
    }
    // A running upgrade reports by the library's events.
    if (queued.code == TOOL_FW_UPDATE && status == 0)
        return;
    QueueResult(queued.code, queued.job.mac, status);
}

uint32_t ToolService::StartFirmwareUpdate(const ToolJob& job, uint32_t& sessionCounter)
{
    const std::string address = JobAddressText(job);
    const uint32_t kind = UpgradeKindOfPath(job.firmwarePath);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The entry is added with handle 0 before the login, so events that arrive during the
        // start find an upgrade starting and are held.
        m_upgrades.push_back({job.mac, 0, address, 0, kind});
    }
    uint32_t handle = 0;
    const uint32_t status = ::StartFirmwareUpdate(m_api, job, sessionCounter, kind, &handle);
    std::lock_guard<std::mutex> guard(m_lock);
    // The entry of this job: the first for its address that has no session yet.
    const auto entry = std::find_if(m_upgrades.begin(), m_upgrades.end(), [&address](const UpgradeEntry& e) {
        return e.address == address && e.handle == 0;
    });
    // No entry means ClearQueues ran during the call; an open session is then handed to the worker
    // to log out.
    if (entry == m_upgrades.end()) {
        if (status == 0)
            m_pendingLogouts.push_back(handle);  // the tool was emptied meanwhile
        return status;
    }
    if (status != 0) {
        m_upgrades.erase(entry);
    } else {
        entry->handle = handle;
        // Held events with this handle are applied in arrival order and may end the upgrade at
        // once.
        ReplayEarlyEvents(handle);
    }
    // Events held for other handles are dropped on every outcome.
    m_earlyEvents.clear();
    return status;
}

void ToolService::QueueResult(uint32_t code, const MacBytes& mac, uint32_t status)
{
    m_results.push_back({code, {mac, status}});
}

void ToolService::OnLibraryEvent(uint32_t eventCode, const std::array<uint32_t, HARLAN_EVENT_DATA_COUNT>& data)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ApplyEvent(eventCode, data);
}

void ToolService::ApplyEvent(uint32_t eventCode, const std::array<uint32_t, HARLAN_EVENT_DATA_COUNT>& data)
{
    // Handle 0 never matches an entry.
    const uint32_t handle = data[0];
    const auto entry = std::find_if(m_upgrades.begin(), m_upgrades.end(),
                                    [handle](const UpgradeEntry& e) { return e.handle == handle && handle != 0; });
    if (entry == m_upgrades.end()) {
        // An upgrade being started may report before the worker has its handle.
        const bool starting =
            std::any_of(m_upgrades.begin(), m_upgrades.end(), [](const UpgradeEntry& e) { return e.handle == 0; });
        // Events are held only while some upgrade is starting, and only up to kMaxEarlyEvents;
        // later ones are dropped.
        if (starting && handle != 0 && m_earlyEvents.size() < kMaxEarlyEvents)
            m_earlyEvents.push_back({eventCode, data});
        return;
    }
    switch (eventCode) {
    case HARLAN_EVENT_UPGRADE_PROGRESS:
        // Only exactly 100 is recorded; lower percentages leave progress as it was.
        if (data[2] == 100)
            entry->progress = 100;
        return;
    case HARLAN_EVENT_UPGRADE_DONE:
        QueueResult(TOOL_FW_UPDATE, entry->mac, 0);
        EndUpgrade(entry);
        return;
    case HARLAN_EVENT_UPGRADE_FAILED:
        // data[1] carries the device's status.
        QueueResult(TOOL_FW_UPDATE, entry->mac, FailedUpgradeStatus(*entry, data[1]));
        EndUpgrade(entry);
        return;
    default:
        return;
    }
}

void ToolService::ReplayEarlyEvents(uint32_t handle)
{
    // The held list is taken out first, so the loop walks its own copy while ApplyEvent runs.
    const std::vector<EarlyEvent> early = std::exchange(m_earlyEvents, {});
    for (const EarlyEvent& event : early) {
        if (event.data[0] == handle)
            ApplyEvent(event.code, event.data);
    }
}

void ToolService::EndUpgrade(std::vector<UpgradeEntry>::iterator entry)
{
    // The worker closes the session: a logout may wait on the device.
    m_pendingLogouts.push_back(entry->handle);
    // The erase invalidates the iterator; each caller returns right after.
    m_upgrades.erase(entry);
}

void ToolService::OnTick()
{
    // A tick that starts while another is still running returns at once.
    if (m_inTick)
        return;
    m_inTick = true;
    QueuedResult next;
    bool have = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_results.empty()) {
            next = m_results.front();
            m_results.pop_front();
            have = true;
        }
    }
    if (have) {
        // A result counts as activity and restarts the idle count.
        m_idleTicks = 0;
        if (m_outlet.CallerExists(m_callerTitle)) {
            const auto bytes = EncodeToolResult(next.result);
            m_outlet.SendToCaller(m_callerTitle, next.code, bytes);
            CloseIfDone();
        } else {
            // With the caller gone, the result is dropped and the tool asks to close.
            m_outlet.CloseTool();
        }
    } else {
        CheckIdleCaller();
        CloseIfDone();
    }
    m_inTick = false;
}

bool ToolService::Idle() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // m_jobsUnderWay is counted so that a job between WorkOnce's two locks keeps the tool open.
    return m_jobs.empty() && m_upgrades.empty() && m_results.empty() && m_jobsUnderWay == 0;
}

void ToolService::CloseWhenIdle()
{
    m_closeWhenIdle = true;
    CloseIfDone();
}

void ToolService::CloseIfDone()
{
    if (!m_closeWhenIdle || !Idle())
        return;
    // Reset before the close, so one request closes once.
    m_closeWhenIdle = false;
    m_outlet.CloseTool();
}

void ToolService::CheckIdleCaller()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_jobs.empty() || !m_upgrades.empty() || m_jobsUnderWay != 0) {
            m_idleTicks = 0;
            return;
        }
    }
    // With kIdleCallerCheckTicks 8 and a 250 ms tick, the caller's window is looked for every 2 s
    // while the tool is idle.
    if (++m_idleTicks < kIdleCallerCheckTicks)
        return;
    m_idleTicks = 0;
    if (!m_outlet.CallerExists(m_callerTitle))
        m_outlet.CloseTool();
}

void ToolService::OnSearchDevice(const SearchReport& report)
{
    // Only reports with a nonzero total are kept. With total 3, the first two return below and the
    // third sends all three; a report with total 0 ends the search with whatever was kept.
    if (report.total != 0) {
        ++m_searchReports;
        ToolDeviceInfo info;
        info.address = report.address;
        info.httpPort = report.httpPort;
        info.controlPort = report.controlPort;
        info.name = report.name;
        info.gateway = report.gateway;
        info.subnetMask = report.subnetMask;
        info.mac = report.mac;
        info.firmwareVersion = report.firmwareVersion;
        const auto bytes = EncodeToolDeviceInfo(info);
        m_searchBatch.emplace_back(bytes.begin(), bytes.end());
    }
    if (report.total != 0 && m_searchReports < report.total)
        return;
    // An empty batch counts as delivered.
    bool delivered = m_searchBatch.empty();
    // Each try sends the whole batch again, up to kSearchReportSendTries times.
    for (int attempt = 0; attempt < kSearchReportSendTries && !delivered; ++attempt)
        delivered = m_outlet.SendAllToCaller(m_callerTitle, TOOL_SEARCH, m_searchBatch);
    if (!delivered)
        m_undeliveredReports += m_searchBatch.size();
    m_searchBatch.clear();
    CloseWhenIdle();
}

void ToolService::ClearQueues()
{
    // The counters, m_jobsUnderWay and the search batch are left as they are.
    std::lock_guard<std::mutex> guard(m_lock);
    m_results.clear();
    m_jobs.clear();
    m_upgrades.clear();
    m_earlyEvents.clear();
    m_pendingLogouts.clear();
}

uint32_t ToolService::sessionCounter() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sessionCounter;
}

size_t ToolService::queuedJobs() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_jobs.size();
}

size_t ToolService::queuedResults() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_results.size();
}

std::vector<UpgradeEntry> ToolService::upgradeEntries() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A copy taken under the lock, so the caller reads it without holding m_lock.
    return m_upgrades;
}
