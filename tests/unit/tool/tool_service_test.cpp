// The tool's jobs, queues, tick and events against a scripted library, on the fake clock.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "support/test_clocks.h"
#include "tool/harlan_binding.h"
#include "tool/tool_worker.h"
#include "tool_fakes.h"

namespace {

// Drives a ToolService through a scripted library, a recording outlet and a fake clock, following
// the path a job takes: OnMessage decodes and queues it, WorkOnce runs one job against the
// library, and OnTick hands one queued result to the caller. A firmware job leaves its session
// open as an upgrade entry until OnLibraryEvent reports its end, and the next WorkOnce then logs
// that session out. A search runs the other way: OnMessage starts the library search, and
// OnSearchDevice collects the reports, sends them as one batch and closes the tool after the last.
// The worker tests at the end run WorkOnce on a real thread to show that a library call never
// blocks the loop-side calls.
const MacBytes kMacA{0x0a, 0x7a, 0x13, 0x50, 0x00, 0x01};
// Differs from kMacA only in its last byte, which is enough for the scripted library to tell the
// two devices apart.
const MacBytes kMacB{0x0a, 0x7a, 0x13, 0x50, 0x00, 0x02};

// Shares one scripted library, outlet and clock across a test; tests that need fresh state for
// each case build their own set inside the case loop, because the fixture's library keeps its call
// log and handle numbering across jobs.
class ToolServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        api.devices["10.77.0.2"].mac = kMacA;
        api.devices["10.77.0.3"].mac = kMacB;
        harlan::NetworkBlock network;
        network.address = {10, 77, 0, 2};
        network.subnetMask = {255, 255, 255, 0};
        network.gateway = {10, 77, 0, 254};
        network.httpPort = 80;
        // Stored as the device's network block; the network test expects the mask and gateway set
        // here to reappear in the written block, because its job leaves those fields unset.
        api.devices["10.77.0.2"].network = harlan::EncodeNetworkBlock(network);
    }

    // Encodes the job as a caller would and delivers it from kCallerPid, since messages from any
    // other process are not taken as work.
    void Send(uint32_t code, const ToolJob& job)
    {
        const auto bytes = EncodeToolJob(job);
        service.OnMessage(code, bytes, kCallerPid);
    }

    static ToolJob AddressJob(const std::string& address, const MacBytes& mac)
    {
        ToolJob job = JobFor(address, mac);
        job.newAddress = {10, 77, 0, 9};
        return job;
    }

    // Every result the tick hands to the caller, one per tick.
    std::vector<ToolResult> DeliverResults(uint32_t code)
    {
        // Loops on queuedResults rather than a fixed count, so the caller gets every result
        // however many jobs ran.
        while (service.queuedResults() > 0)
            service.OnTick();
        std::vector<ToolResult> results;
        for (const SentMessage& message : outlet.sent) {
            // Every message sent in this window must carry the job's code, so a search batch or a
            // result under another code fails here.
            EXPECT_EQ(message.code, code);
            results.push_back(*DecodeToolResult(message.payload));
        }
        // Cleared so that a later DeliverResults in the same test sees only newer messages, which
        // the firmware cases rely on as they loop.
        outlet.sent.clear();
        return results;
    }

    FakeClock clock;
    ScriptedHarlanApi api;
    RecordingOutlet outlet;
    // Declared after the fakes so they already exist when it is constructed with them, and they
    // are destroyed after it.
    ToolService service{api, outlet, clock, u"Tavrin"};
};

// In the expected calls, "get 21" is the read every job makes before writing and the only read
// made when the MAC differs; the name goes out as command 4 with 48 bytes, and the session is
// logged out with handle 1.
TEST_F(ToolServiceTest, NameOnlyChecksTheMacThenWritesOnlyTheNameBlock)
{
    ToolJob job = JobFor("10.77.0.2", kMacA);
    job.newDeviceName = "Lobby NVR";
    Send(TOOL_SET_NETWORK, job);

    // WorkOnce returns true when it ran a job, and false when no job was ready to run.
    ASSERT_TRUE(service.WorkOnce());
    EXPECT_EQ(api.TakeCalls(),
              (std::vector<std::string>{"login 10.77.0.2", "get 21", "get 3", "set 4 48", "logout 1"}));
    ASSERT_EQ(api.setBlocks.size(), 1u);
    // The name block is read back as a C string, so the name must be zero-terminated within the 48
    // bytes written.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(api.setBlocks[0].data())), "Lobby NVR");
    const auto results = DeliverResults(TOOL_SET_NETWORK);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].mac, kMacA);
    EXPECT_EQ(results[0].status, 0u);
}

TEST_F(ToolServiceTest, NetworkChangesWriteOnlyTheSetFieldsWithDhcpCleared)
{
    ToolJob job = AddressJob("10.77.0.2", kMacA);
    job.newHttpPort = 8081;
    Send(TOOL_SET_NETWORK, job);

    ASSERT_TRUE(service.WorkOnce());
    // There is no "get 3" here because the name is left alone; only the network block, command 22
    // with 280 bytes, is written.
    EXPECT_EQ(api.TakeCalls(), (std::vector<std::string>{"login 10.77.0.2", "get 21", "set 22 280", "logout 1"}));
    ASSERT_EQ(api.setBlocks.size(), 1u);
    const std::vector<uint8_t>& block = api.setBlocks[0];
    // 10.77.0.9 as 0x0A4D0009, little-endian.
    EXPECT_EQ((std::vector<uint8_t>(block.begin(), block.begin() + 4)), (std::vector<uint8_t>{9, 0, 77, 10}));
    // Mask and gateway keep the values from SetUp, so the job is merged into the device's current
    // block rather than writing zeros into the fields it leaves unset.
    EXPECT_EQ(harlan::LoadAddress(&block[harlan::kNetworkMaskOffset]), (std::array<uint8_t, 4>{255, 255, 255, 0}));
    EXPECT_EQ(harlan::LoadAddress(&block[harlan::kNetworkGatewayOffset]), (std::array<uint8_t, 4>{10, 77, 0, 254}));
    // The HTTP port is read little-endian from bytes 14 and 15: 8081 is 0x1F91, so block[14] is
    // 0x91 and block[15] is 0x1F.
    EXPECT_EQ(block[14] | block[15] << 8, 8081);
    // A written address goes out with the DHCP flag cleared.
    EXPECT_EQ(block[harlan::kNetworkDhcpOffset], 0);
    EXPECT_EQ(DeliverResults(TOOL_SET_NETWORK)[0].status, 0u);
}

// Five tries, a second apart, behind the other jobs: a device that matches on the fifth read
// is changed, one that never does is reported with status 200.
TEST_F(ToolServiceTest, MacMismatchIsRetriedBehindOtherJobsUpToItsBound)
{
    // otherMacReads is the number of times the scripted device answers with another MAC before it
    // gives its own.
    struct Case {
        int otherMacReads;
        uint32_t status;
    };
    // One fewer read than kMacMismatchTries lets the last try match; an equal count uses up every
    // try, so the job ends with kStatusMacMismatch.
    for (const Case c : {Case{kMacMismatchTries - 1, 0}, Case{kMacMismatchTries, kStatusMacMismatch}}) {
        SCOPED_TRACE(c.otherMacReads);
        ScriptedHarlanApi library;
        library.devices["10.77.0.2"].mac = kMacA;
        library.devices["10.77.0.2"].otherMacReads = c.otherMacReads;
        library.devices["10.77.0.3"].mac = kMacB;
        RecordingOutlet caller;
        FakeClock time;
        ToolService tool(library, caller, time, u"Tavrin");
        // Both jobs are queued before any work runs, so the order of the logins shows whether a
        // retry waits behind the second job.
        for (const auto& job : {AddressJob("10.77.0.2", kMacA), AddressJob("10.77.0.3", kMacB)}) {
            const auto bytes = EncodeToolJob(job);
            tool.OnMessage(TOOL_SET_NETWORK, bytes, kCallerPid);
        }

        // The 20-step cap bounds the loop; when WorkOnce finds no job due, the fake clock moves
        // one retry gap so that the waiting retry becomes due.
        for (int step = 0; step < 20 && tool.queuedJobs() > 0; ++step) {
            if (!tool.WorkOnce())
                time.SleepMs(kMacMismatchRetryGapMs);
        }
        int loginsA = 0;
        std::vector<std::string> logins;
        for (const std::string& call : library.calls) {
            if (call.rfind("login", 0) == 0)
                logins.push_back(call);
            loginsA += call == "login 10.77.0.2";
        }
        EXPECT_EQ(loginsA, kMacMismatchTries);
        // The other device's job ran right after the first mismatch, not after the retries.
        ASSERT_GE(logins.size(), 2u);
        EXPECT_EQ(logins[1], "login 10.77.0.3");
        while (tool.queuedResults() > 0)
            tool.OnTick();
        ASSERT_EQ(caller.sent.size(), 2u);
        const auto first = DecodeToolResult(caller.sent[0].payload);
        const auto second = DecodeToolResult(caller.sent[1].payload);
        // Device B's result comes first because its job finished while A was still waiting for a
        // retry.
        EXPECT_EQ(first->mac, kMacB);
        EXPECT_EQ(second->mac, kMacA);
        EXPECT_EQ(second->status, c.status);
        // The clock moves only while a retry waits, so kMacMismatchTries tries span
        // kMacMismatchTries - 1 gaps, whether or not the last try matched.
        EXPECT_EQ(time.NowMs(), (kMacMismatchTries - 1) * kMacMismatchRetryGapMs);
    }
}

// Another device answering at the job's address is never written to, whatever the job: it
// is only logged in to and read, and after the retries the job fails with status 200.
TEST_F(ToolServiceTest, NoJobWritesToADeviceWhoseMacDiffers)
{
    // fill is a captureless lambda in each row, so it converts to this plain function pointer.
    struct Case {
        const char* name;
        uint32_t code;
        void (*fill)(ToolJob&);
    };
    const Case cases[] = {
        {"name only", TOOL_SET_NETWORK, [](ToolJob& job) { job.newDeviceName = "Lobby NVR"; }},
        {"name and address", TOOL_SET_NETWORK,
         [](ToolJob& job) {
             job.newDeviceName = "Lobby NVR";
             job.newAddress = {10, 77, 0, 9};
         }},
        {"factory default", TOOL_SET_DEFAULT, [](ToolJob&) {}},
        {"firmware", TOOL_FW_UPDATE, [](ToolJob& job) { job.firmwarePath = "/fw/nvr.bin"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHarlanApi library;
        library.devices["10.77.0.2"].mac = kMacA;
        // Every read shows the other MAC, so no try ever matches.
        library.devices["10.77.0.2"].otherMacReads = kMacMismatchTries;
        RecordingOutlet caller;
        FakeClock time;
        ToolService tool(library, caller, time, u"Tavrin");
        ToolJob job = JobFor("10.77.0.2", kMacA);
        c.fill(job);
        const auto bytes = EncodeToolJob(job);
        tool.OnMessage(c.code, bytes, kCallerPid);
        for (int step = 0; step < 20 && tool.queuedJobs() > 0; ++step) {
            if (!tool.WorkOnce())
                time.SleepMs(kMacMismatchRetryGapMs);
        }
        for (const std::string& call : library.calls) {
            // Any call other than login, the MAC read and logout would be a write or an upgrade
            // aimed at the wrong device.
            EXPECT_TRUE(call.rfind("login", 0) == 0 || call == "get 21" || call.rfind("logout", 0) == 0) << call;
        }
        // No upgrade was started either, so no entry is left waiting for events.
        EXPECT_TRUE(tool.upgradeEntries().empty());
        while (tool.queuedResults() > 0)
            tool.OnTick();
        ASSERT_EQ(caller.sent.size(), 1u);
        EXPECT_EQ(caller.sent[0].code, c.code);
        EXPECT_EQ(DecodeToolResult(caller.sent[0].payload)->status, kStatusMacMismatch);
    }
}

TEST_F(ToolServiceTest, SessionCounterCountsSuccessfulLoginsAndFailuresGiveTheLibraryStatus)
{
    // The scripted library rejects this password, so this job's login fails.
    ToolJob wrong = AddressJob("10.77.0.3", kMacB);
    wrong.password = "wrong";
    Send(TOOL_SET_NETWORK, AddressJob("10.77.0.2", kMacA));
    Send(TOOL_SET_NETWORK, wrong);
    Send(TOOL_SET_DEFAULT, JobFor("10.77.0.3", kMacB));
    while (service.WorkOnce()) {
    }
    // loginCounters records the counter passed with each login, and the counter rises only after a
    // success: 0 then 1, then 1 again after the failed second login, ending at 2.
    EXPECT_EQ(api.loginCounters, (std::vector<uint32_t>{0, 1, 1}));
    EXPECT_EQ(service.sessionCounter(), 2u);
    while (service.queuedResults() > 0)
        service.OnTick();
    ASSERT_EQ(outlet.sent.size(), 3u);
    EXPECT_EQ(outlet.sent[1].code, TOOL_SET_NETWORK);
    // A failed login's result carries the library's own error code as its status.
    EXPECT_EQ(DecodeToolResult(outlet.sent[1].payload)->status, static_cast<uint32_t>(HARLAN_ERR_LOGIN));
    // Each result keeps the code of its own job.
    EXPECT_EQ(outlet.sent[2].code, TOOL_SET_DEFAULT);
}

TEST_F(ToolServiceTest, SetDefaultRunsCommandOneWithoutABlock)
{
    Send(TOOL_SET_DEFAULT, JobFor("10.77.0.2", kMacA));
    ASSERT_TRUE(service.WorkOnce());
    // Factory default is a set of command 1 with a zero-length block and no read besides the MAC
    // check.
    EXPECT_EQ(api.TakeCalls(), (std::vector<std::string>{"login 10.77.0.2", "get 21", "set 1 0", "logout 1"}));
    EXPECT_EQ(DeliverResults(TOOL_SET_DEFAULT)[0].status, 0u);
}

// Whatever the kind, the result waits for the end of the upgrade after 100 %, and a status the
// device sends then is the result; only a web package whose device goes quiet after 100 %
// counts as done.
TEST_F(ToolServiceTest, FirmwareResultsAreTheDevicesEndAfterOneHundredPercent)
{
    struct Case {
        const char* path;
        uint32_t kind;
        uint32_t endEvent;
        uint32_t endStatus;
        uint32_t result;
    };
    // The upgrade kind follows the file name, and the match is case-sensitive, since the
    // lower-case web_pages.bin goes out as firmware; a failure status with no name of its own, 77
    // here, is passed through unchanged.
    const Case cases[] = {
        {"/fw/Web_pages.bin", HARLAN_UPGRADE_WEB, HARLAN_EVENT_UPGRADE_DONE, 0, 0},
        {"/fw/Web_pages.bin", HARLAN_UPGRADE_WEB, HARLAN_EVENT_UPGRADE_FAILED, HARLAN_ERR_UPGRADE, HARLAN_ERR_UPGRADE},
        {"/fw/Web_pages.bin", HARLAN_UPGRADE_WEB, HARLAN_EVENT_UPGRADE_FAILED, 77, 77},
        {"/fw/Web_pages.bin", HARLAN_UPGRADE_WEB, HARLAN_EVENT_UPGRADE_FAILED, HARLAN_ERR_TIMEOUT, 0},
        {"/fw/web_pages.bin", HARLAN_UPGRADE_FIRMWARE, HARLAN_EVENT_UPGRADE_DONE, 0, 0},
        {"/fw/nvr.bin", HARLAN_UPGRADE_FIRMWARE, HARLAN_EVENT_UPGRADE_FAILED, HARLAN_ERR_TIMEOUT, HARLAN_ERR_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " end " + std::to_string(c.endEvent) + "/" + std::to_string(c.endStatus));
        ToolJob job = JobFor("10.77.0.2", kMacA);
        job.firmwarePath = c.path;
        Send(TOOL_FW_UPDATE, job);
        // WorkOnce starts the upgrade and returns with the session still open as an entry.
        ASSERT_TRUE(service.WorkOnce());
        EXPECT_EQ(api.upgradeKind, c.kind);
        const auto entries = service.upgradeEntries();
        ASSERT_EQ(entries.size(), 1u);
        const uint32_t handle = entries[0].handle;
        // Events are matched to the entry by this handle, so it must be nonzero.
        EXPECT_NE(handle, 0u);

        // Progress up to 100 is not an end, so no result is queued until the end event arrives.
        service.OnLibraryEvent(HARLAN_EVENT_UPGRADE_PROGRESS, {handle, 0, 50, 0});
        service.OnLibraryEvent(HARLAN_EVENT_UPGRADE_PROGRESS, {handle, 0, 100, 0});
        EXPECT_EQ(service.queuedResults(), 0u);
        api.TakeCalls();
        // The event handler only records the end and makes no library call; the logout is left to
        // the worker's next WorkOnce.
        service.OnLibraryEvent(c.endEvent, {handle, c.endStatus, 100, 0});
        EXPECT_TRUE(api.TakeCalls().empty()) << "the loop called the library";
        EXPECT_TRUE(service.WorkOnce());
        // The session is closed with the same handle the upgrade ran on.
        EXPECT_EQ(api.TakeCalls(), (std::vector<std::string>{"logout " + std::to_string(handle)}));
        EXPECT_TRUE(service.upgradeEntries().empty());

        const auto results = DeliverResults(TOOL_FW_UPDATE);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].mac, kMacA);
        EXPECT_EQ(results[0].status, c.result);
    }
}

TEST_F(ToolServiceTest, FirmwareFailuresAreReported)
{
    ToolJob job = JobFor("10.77.0.2", kMacA);
    job.firmwarePath = "/fw/nvr.bin";

    // The library reports that the device gave up, or went silent.
    Send(TOOL_FW_UPDATE, job);
    ASSERT_TRUE(service.WorkOnce());
    // at(0) throws if there is no entry, failing the test instead of reading past the end.
    const uint32_t handle = service.upgradeEntries().at(0).handle;
    // A failure event removes the entry at once and queues its status as the result.
    service.OnLibraryEvent(HARLAN_EVENT_UPGRADE_FAILED, {handle, HARLAN_ERR_TIMEOUT, 60, 0});
    EXPECT_TRUE(service.upgradeEntries().empty());
    // An event for a session the tool no longer follows changes nothing.
    service.OnLibraryEvent(HARLAN_EVENT_UPGRADE_DONE, {handle, 0, 100, 0});

    // The device refuses the upgrade at its start: the result comes at once, the session closes.
    api.upgradeStatus = HARLAN_ERR_REFUSED;
    Send(TOOL_FW_UPDATE, job);
    ASSERT_TRUE(service.WorkOnce());
    // The refused job's session is handle 2, the second login in this test, and it is logged out
    // within the same WorkOnce because no events will follow.
    EXPECT_EQ(api.calls.back(), "logout 2");
    EXPECT_TRUE(service.upgradeEntries().empty());

    const auto results = DeliverResults(TOOL_FW_UPDATE);
    ASSERT_EQ(results.size(), 2u);
    // Results come in job order: the first upgrade's timeout, then the refusal.
    EXPECT_EQ(results[0].status, static_cast<uint32_t>(HARLAN_ERR_TIMEOUT));
    EXPECT_EQ(results[1].status, static_cast<uint32_t>(HARLAN_ERR_REFUSED));
}

// The library may report an upgrade's end before its start has returned to the worker.
TEST_F(ToolServiceTest, AnUpgradeThatEndsBeforeItsStartReturnsIsStillReported)
{
    // The scripted Upgrade calls this hook with the new handle before it returns, so the failure
    // event arrives while the worker is still inside its start call.
    api.onUpgrade = [this](uint32_t handle) {
        service.OnLibraryEvent(HARLAN_EVENT_UPGRADE_FAILED, {handle, HARLAN_ERR_UPGRADE, 30, 0});
    };
    ToolJob job = JobFor("10.77.0.2", kMacA);
    job.firmwarePath = "/fw/nvr.bin";
    Send(TOOL_FW_UPDATE, job);
    ASSERT_TRUE(service.WorkOnce());
    // The early end is neither lost nor left behind as a stale entry.
    EXPECT_TRUE(service.upgradeEntries().empty());
    const auto results = DeliverResults(TOOL_FW_UPDATE);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].status, static_cast<uint32_t>(HARLAN_ERR_UPGRADE));
}

TEST_F(ToolServiceTest, OneResultPerTickAndAGoneCallerClosesTheToolAtTheNextResult)
{
    Send(TOOL_SET_DEFAULT, JobFor("10.77.0.2", kMacA));
    Send(TOOL_SET_DEFAULT, JobFor("10.77.0.3", kMacB));
    while (service.WorkOnce()) {
    }
    // Two results are queued, and this tick sends only one of them.
    service.OnTick();
    EXPECT_EQ(outlet.sent.size(), 1u);
    // With the caller gone, the next tick sends nothing and closes the tool instead.
    outlet.callerPresent = false;
    service.OnTick();
    EXPECT_EQ(outlet.sent.size(), 1u);
    EXPECT_EQ(outlet.closes, 1);
}

TEST_F(ToolServiceTest, AnIdleToolLooksForItsCallerEveryEighthTick)
{
    outlet.callerPresent = false;
    Send(TOOL_SET_DEFAULT, JobFor("10.77.0.2", kMacA));
    // These ticks span two check periods while a job waits; the presence counter stays 0, so no
    // idle check runs while work is queued.
    for (int tick = 0; tick < 2 * kIdleCallerCheckTicks; ++tick)
        service.OnTick();
    EXPECT_EQ(outlet.presenceChecks, 0) << "a queued job keeps the tool";

    service.WorkOnce();
    service.OnTick();  // the result finds the caller gone
    EXPECT_EQ(outlet.closes, 1);
    // The ticks after the close that follows the result; the idle check is not due yet.
    for (int tick = 1; tick < kIdleCallerCheckTicks; ++tick)
        service.OnTick();
    EXPECT_EQ(outlet.closes, 1);
    // The kIdleCallerCheckTicks-th tick after the result runs the idle check, finds no caller and
    // closes again.
    service.OnTick();
    EXPECT_EQ(outlet.closes, 2);
}

TEST_F(ToolServiceTest, SearchReportsEachDeviceAndClosesAfterTheLast)
{
    service.OnMessage(TOOL_SEARCH, {}, kCallerPid);
    // Starting a search raises the outlet once and passes kSearchTimeLimitMs to the library as its
    // limit.
    EXPECT_EQ(outlet.raises, 1);
    EXPECT_EQ(api.searchLimitMs, kSearchTimeLimitMs);

    SearchReport report;
    report.name = "\xC2\xBC\xCF\xF1";  // GBK
    report.address = "10.77.0.2";
    report.mac = kMacA;
    report.httpPort = 80;
    report.controlPort = 7108;
    report.subnetMask = "255.255.255.0";
    report.gateway = "10.77.0.254";
    // total is the number of reports to expect; nothing goes out until that many have arrived.
    report.total = 2;
    report.firmwareVersion = 0x00A10203;
    service.OnSearchDevice(report);
    EXPECT_EQ(outlet.closes, 0);
    EXPECT_TRUE(outlet.sent.empty()) << "reports go out together after the last";
    report.mac = kMacB;
    service.OnSearchDevice(report);
    EXPECT_EQ(outlet.closes, 1);
    // Both reports go out in one batch, and then the tool closes.
    EXPECT_EQ(outlet.batches, 1);
    ASSERT_EQ(outlet.sent.size(), 2u);
    const auto info = DecodeToolDeviceInfo(outlet.sent[0].payload);
    ASSERT_TRUE(info);
    EXPECT_EQ(outlet.sent[0].code, TOOL_SEARCH);
    // The name is passed through byte for byte.
    EXPECT_EQ(info->name, report.name);
    EXPECT_EQ(info->gateway, "10.77.0.254");
    EXPECT_EQ(info->subnetMask, "255.255.255.0");
    EXPECT_EQ(info->firmwareVersion, 0x00A10203u);

    // None found: the one call with a total of 0 closes the tool too.
    service.OnMessage(TOOL_SEARCH, {}, kCallerPid);
    // An empty report has a total of 0 and counts as the last call.
    service.OnSearchDevice(SearchReport{});
    EXPECT_EQ(outlet.closes, 2);
    // The empty search sends nothing, leaving only the two messages from the first search.
    EXPECT_EQ(outlet.sent.size(), 2u);
}

// A caller that did not take the reports is given them once more; what it still did not take
// is counted.
TEST_F(ToolServiceTest, SearchReportsAreRetriedOnceAndCountedWhenUndelivered)
{
    for (const int failures : {1, kSearchReportSendTries}) {
        SCOPED_TRACE(failures);
        RecordingOutlet caller;
        // batchFailures is the number of batch sends the outlet rejects: 1 lets the second try
        // through, and kSearchReportSendTries rejects every try.
        caller.batchFailures = failures;
        ToolService tool(api, caller, clock, u"Tavrin");
        tool.OnMessage(TOOL_SEARCH, {}, kCallerPid);
        SearchReport report;
        report.address = "10.77.0.2";
        report.total = 3;
        for (uint8_t i = 0; i < 3; ++i) {
            report.mac = {0x0a, 0x7a, 0x13, 0x50, 0x00, i};
            tool.OnSearchDevice(report);
        }
        const bool delivered = failures < kSearchReportSendTries;
        EXPECT_EQ(caller.sent.size(), delivered ? 3u : 0u);
        // Undelivered reports are counted one by one, 3 here, not by batch.
        EXPECT_EQ(tool.undeliveredReports(), delivered ? 0u : 3u);
        // The tool closes whether or not the reports were taken.
        EXPECT_EQ(caller.closes, 1);
    }
}

// Jobs sent while a search runs are not dropped when it ends: the tool closes once each has
// its result out, however the search ended.
TEST_F(ToolServiceTest, JobsQueuedBehindASearchGetTheirResultsBeforeTheToolCloses)
{
    struct Case {
        const char* name;
        int32_t searchStatus;
        uint32_t total;
    };
    for (const Case c : {Case{"devices found", 0, 1}, Case{"none found", 0, 0},
                         Case{"search failed", static_cast<int32_t>(kStatusLibraryMissing), 0}}) {
        SCOPED_TRACE(c.name);
        ScriptedHarlanApi library;
        library.devices["10.77.0.2"].mac = kMacA;
        // A failed search sends no reports, so OnSearchDevice is called only in the two cases
        // where the search succeeds.
        library.searchStatus = c.searchStatus;
        RecordingOutlet caller;
        FakeClock time;
        ToolService tool(library, caller, time, u"Tavrin");
        const auto bytes = EncodeToolJob(JobFor("10.77.0.2", kMacA));
        tool.OnMessage(TOOL_SET_DEFAULT, bytes, kCallerPid);
        tool.OnMessage(TOOL_SEARCH, {}, kCallerPid);
        if (c.searchStatus == 0) {
            SearchReport report;
            report.mac = kMacB;
            report.total = c.total;
            tool.OnSearchDevice(report);
        }
        // The end of the search would close the tool, but the queued job holds it open.
        EXPECT_EQ(caller.closes, 0);
        ASSERT_TRUE(tool.WorkOnce());
        // The job has run, but its result is not yet sent, so the tool stays open.
        EXPECT_EQ(caller.closes, 0);
        tool.OnTick();
        ASSERT_FALSE(caller.sent.empty());
        // The tick sends the job's result last, and only then closes the tool.
        EXPECT_EQ(caller.sent.back().code, TOOL_SET_DEFAULT);
        EXPECT_EQ(DecodeToolResult(caller.sent.back().payload)->status, 0u);
        EXPECT_EQ(caller.closes, 1);
    }
}

TEST_F(ToolServiceTest, SearchNeedsItsCallerAndAFailedStartClosesTheTool)
{
    outlet.callerPresent = false;
    service.OnMessage(TOOL_SEARCH, {}, kCallerPid);
    // With no caller present the search never starts, so the library is given no limit.
    EXPECT_EQ(api.searchLimitMs, 0u);
    outlet.callerPresent = true;
    api.searchStatus = static_cast<int32_t>(kStatusLibraryMissing);
    service.OnMessage(TOOL_SEARCH, {}, kCallerPid);
    // A failed start closes the tool at once and sends one result under TOOL_SEARCH that carries
    // the library's status.
    EXPECT_EQ(outlet.closes, 1);
    // The caller learns why, rather than taking it for a network without devices.
    ASSERT_EQ(outlet.sent.size(), 1u);
    EXPECT_EQ(outlet.sent[0].code, TOOL_SEARCH);
    const auto result = DecodeToolResult(outlet.sent[0].payload);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, kStatusLibraryMissing);
}

// Any process of the user can write under a title; only the caller's own process gives work.
TEST_F(ToolServiceTest, SearchesAndJobsFromAnyOtherProcessAreIgnored)
{
    const auto job = EncodeToolJob(JobFor("10.77.0.2", kMacA));
    // The same valid job bytes, under each job code, from kCallerPid + 1.
    for (const uint32_t code : {TOOL_SET_NETWORK, TOOL_SET_DEFAULT, TOOL_FW_UPDATE})
        service.OnMessage(code, job, kCallerPid + 1);
    service.OnMessage(TOOL_SEARCH, {}, kCallerPid + 1);
    EXPECT_EQ(service.queuedJobs(), 0u);
    // No search was started for the other process either.
    EXPECT_EQ(api.searchLimitMs, 0u);
    // The same bytes from the caller's own process are queued, so only the sender differs.
    service.OnMessage(TOOL_SET_DEFAULT, job, kCallerPid);
    EXPECT_EQ(service.queuedJobs(), 1u);
}

TEST_F(ToolServiceTest, MalformedOrUnknownMessagesAreIgnored)
{
    const auto job = EncodeToolJob(JobFor("10.77.0.2", kMacA));
    // One byte short, so the job does not decode and nothing is queued.
    service.OnMessage(TOOL_SET_NETWORK, std::span<const uint8_t>(job).first(job.size() - 1), kCallerPid);
    // A well-formed job under a code the service does not handle is dropped as well.
    service.OnMessage(0x8005, job, kCallerPid);
    EXPECT_EQ(service.queuedJobs(), 0u);
}

// Without the library, or with a function missing, the tool still answers every job.
TEST(ToolWithoutLibrary, EveryJobEndsWithTheMissingLibraryStatus)
{
    // A folder with no library gives a non-empty missing list, and load.api is still used to build
    // the service below.
    HarlanLoad load = LoadHarlanNetApi("/nonexistent-folder/");
    EXPECT_FALSE(load.missing.empty());
    FakeClock clock;
    RecordingOutlet outlet;
    ToolService service(*load.api, outlet, clock, u"Tavrin");
    ToolJob job = JobFor("10.77.0.2", kMacA);
    job.newDeviceName = "x";
    job.firmwarePath = "/fw/nvr.bin";
    for (const uint32_t code : {TOOL_SET_NETWORK, TOOL_SET_DEFAULT, TOOL_FW_UPDATE}) {
        const auto bytes = EncodeToolJob(job);
        service.OnMessage(code, bytes, kCallerPid);
    }
    while (service.WorkOnce()) {
    }
    while (service.queuedResults() > 0)
        service.OnTick();
    ASSERT_EQ(outlet.sent.size(), 3u);
    for (const SentMessage& message : outlet.sent)
        EXPECT_EQ(DecodeToolResult(message.payload)->status, kStatusLibraryMissing);
    EXPECT_TRUE(service.upgradeEntries().empty());
    service.OnMessage(TOOL_SEARCH, {}, kCallerPid);
    // A search fails at once too, and closes the tool.
    EXPECT_EQ(outlet.closes, 1);
}

TEST(ToolWithoutLibrary, AMissingFunctionFailsOnlyTheJobsThatNeedIt)
{
    // The partial library lacks NetUpgrade and nothing else.
    HarlanLoad load = LoadHarlanNetApi(TAVRIN_PARTIAL_HARLAN_FOLDER);
    EXPECT_EQ(load.missing, std::vector<std::string>{"NetUpgrade"});
    FakeClock clock;
    RecordingOutlet outlet;
    ToolService service(*load.api, outlet, clock, u"Tavrin");
    ToolJob job = JobFor("10.77.0.2", kMacA);
    job.firmwarePath = "/fw/nvr.bin";
    for (const uint32_t code : {TOOL_SET_DEFAULT, TOOL_FW_UPDATE}) {
        const auto bytes = EncodeToolJob(job);
        service.OnMessage(code, bytes, kCallerPid);
    }
    while (service.WorkOnce()) {
    }
    while (service.queuedResults() > 0)
        service.OnTick();
    ASSERT_EQ(outlet.sent.size(), 2u);
    // Factory default needs no upgrade call and succeeds; firmware fails with the missing-library
    // status.
    EXPECT_EQ(DecodeToolResult(outlet.sent[0].payload)->status, 0u);
    EXPECT_EQ(DecodeToolResult(outlet.sent[1].payload)->status, kStatusLibraryMissing);
}

// A library that holds its calls until the test lets them go, as a device that takes its time
// does.
class HeldHarlanApi final : public HarlanApi {
public:
    // Forwards every call to inner and holds only Login.
    explicit HeldHarlanApi(ScriptedHarlanApi& inner) : m_inner(inner) {}
    // Lets every held Login through, and any later one as well, because m_released is never reset.
    void Release()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    // Waits until a Login has entered Hold, returning false after five seconds so that a worker
    // which never calls the library fails the test instead of hanging it.
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(5), [this] { return m_held; });
    }

    int32_t Init(HarlanEventCallback c, uint32_t m, void* x) override { return m_inner.Init(c, m, x); }
    int32_t Cleanup() override { return m_inner.Cleanup(); }
    // Holds before forwarding, so the worker sits inside a library call until Release.
    int32_t Login(const char* a, uint16_t p, const char* d, const char* u, const char* pw, uint32_t n,
                  uint32_t* h) override
    {
        Hold();
        return m_inner.Login(a, p, d, u, pw, n, h);
    }
    int32_t Logout(uint32_t h) override { return m_inner.Logout(h); }
    int32_t Upgrade(uint32_t h, uint32_t k, const char* p) override { return m_inner.Upgrade(h, k, p); }
    int32_t GetConfig(uint32_t h, uint32_t c, void* b, uint32_t s, uint32_t* r) override
    {
        return m_inner.GetConfig(h, c, b, s, r);
    }
    int32_t SetConfig(uint32_t h, uint32_t c, const void* b, uint32_t s) override
    {
        return m_inner.SetConfig(h, c, b, s);
    }
    int32_t SearchDevices(uint32_t t, HarlanSearchCallback c) override { return m_inner.SearchDevices(t, c); }

private:
    // Sets m_held and notifies before waiting, which wakes WaitUntilHeld; both flags are read
    // under m_lock with predicate waits, so a Release that comes before the Hold is not missed.
    void Hold()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(guard, [this] { return m_released; });
    }

    // Not owned, so the scripted library must outlive this wrapper.
    ScriptedHarlanApi& m_inner;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

// While the worker waits on a device, the loop still sends results, takes jobs and events,
// checks its caller and empties its queues for a close request.
TEST(ToolWorker, ALibraryCallNeverHoldsUpTheLoop)
{
    ScriptedHarlanApi scripted;
    scripted.devices["10.77.0.2"].mac = kMacA;
    HeldHarlanApi api(scripted);
    RecordingOutlet outlet;
    ToolService service(api, outlet, SystemClock(), u"Tavrin");
    const auto bytes = EncodeToolJob(JobFor("10.77.0.2", kMacA));
    service.OnMessage(TOOL_SET_DEFAULT, bytes, kCallerPid);
    // The worker thread enters WorkOnce and stops inside Login.
    std::thread worker([&service] { service.WorkOnce(); });
    ASSERT_TRUE(api.WaitUntilHeld());

    // These loop-side calls run on another thread; if any of them waited on the worker or the
    // library, the future would not be ready within two seconds.
    auto loop = std::async(std::launch::async, [&] {
        service.OnMessage(TOOL_SET_DEFAULT, bytes, kCallerPid);
        // Progress for a handle that has no upgrade entry.
        service.OnLibraryEvent(HARLAN_EVENT_UPGRADE_PROGRESS, {1, 0, 50, 0});
        for (int tick = 0; tick < kIdleCallerCheckTicks; ++tick)
            service.OnTick();
        // ClearQueues drops the second queued job along with anything else waiting.
        service.ClearQueues();
    });
    // Read before Release so it reflects the held state; Release and join always run next, so the
    // worker thread is never left blocked.
    const bool loopRan = loop.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    api.Release();
    worker.join();
    loop.wait();
    EXPECT_TRUE(loopRan) << "the loop waited for the library";
    // The job under way still ends with its result.
    EXPECT_EQ(service.queuedResults(), 1u);
}

// On the real clock: the worker's start and stop waits are for a real thread.
TEST(ToolWorker, TakesQueuedJobsUntilStopped)
{
    ScriptedHarlanApi api;
    api.devices["10.77.0.2"].mac = kMacA;
    RecordingOutlet outlet;
    ToolService service(api, outlet, SystemClock(), u"Tavrin");
    // The worker takes its jobs from the same service the messages are sent to.
    ToolWorker worker(service, SystemClock());
    worker.Start();
    ASSERT_TRUE(worker.running());
    const auto bytes = EncodeToolJob(JobFor("10.77.0.2", kMacA));
    service.OnMessage(TOOL_SET_DEFAULT, bytes, kCallerPid);
    // The 200-round cap bounds the wait if the worker never takes the job.
    for (int i = 0; i < 200 && service.queuedResults() == 0; ++i)
        SystemClock().SleepMs(kToolWorkerPollMs);
    EXPECT_EQ(service.queuedResults(), 1u);
    // Stop returns true here, and running() then confirms the thread has stopped.
    EXPECT_TRUE(worker.Stop());
    EXPECT_FALSE(worker.running());
}

}  // namespace
