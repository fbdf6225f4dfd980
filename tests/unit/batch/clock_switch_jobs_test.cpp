/*
 * Exercises three batch jobs run through BatchRun (clock setting, on-screen text switching and
 * SDDP switching) together with their pure helpers for request targets, offset text, locale region
 * and the time-zone area table. PerHostHttp stands in for DeviceHttp: it records every GET and
 * answers from a per-host map or a default 200 reply containing OK, while POST, upload and raw
 * calls fail. RunToSummary starts a one-at-a-time BatchRun with a job's step, polls the fast clock
 * until a summary appears, then collects the outcomes and failed devices. AreaTableTest gives each
 * test a temporary folder for the zone table and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

#include "batch/osd_switch_job.h"
#include "batch/sddp_switch_job.h"
#include "batch/time_adjust_job.h"
#include "support/saved_environment.h"
#include "support/test_clocks.h"

namespace {

// Every request is noted; a host named in replies gets its own reply, the others okReply.
class PerHostHttp final : public DeviceHttp {
public:
    // Locked because the run's worker thread calls it while the test thread may read Requests;
    // replies are keyed by request.host, so an entry under Host(n) affects only that device.
    DeviceReply Get(const DeviceRequest& request, std::stop_token) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(request);
        const auto own = replies.find(request.host);
        return own != replies.end() ? own->second : okReply;
    }
    DeviceReply Post(const DeviceRequest&, const std::string&, const std::string&, const std::string&, std::string_view,
                     std::stop_token) override
    {
        // POST, Upload and Raw all return kInvalidInput, so a step that used any of them would end
        // with a failed outcome rather than a silent success.
        return {Failure(OutcomeCode::kInvalidInput), 0, {}, 0};
    }
    DeviceReply Upload(const DeviceRequest&, const std::string&, const std::string&, const UploadProgress&,
                       std::stop_token) override
    {
        return {Failure(OutcomeCode::kInvalidInput), 0, {}, 0};
    }
    DeviceReply Raw(const std::string&, uint16_t, std::string_view) override
    {
        return {Failure(OutcomeCode::kInvalidInput), 0, {}, 0};
    }

    std::vector<DeviceRequest> Requests()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

    std::map<std::string, DeviceReply> replies;
    // No failure, status 200, a body containing OK, and 21, the byte length of that text.
    DeviceReply okReply{{}, 200, "HTTP/1.0 200 OK\r\n\r\nOK", 21};

private:
    std::mutex m_lock;
    std::vector<DeviceRequest> m_requests;
};

// The length field is taken from text.size(), so it always matches the body.
DeviceReply Answer(int status, std::string text)
{
    return {{}, status, text, text.size()};
}

// model defaults to 63, which SddpRequestOf maps to no request; kind goes into deviceKind, which
// the time step uses to pick its command; snprintf keeps the name within the buffer.
DeviceRecord Device(uint8_t last, uint32_t kind, uint16_t model = 63)
{
    DeviceRecord device{};
    const uint8_t address[4] = {10, 77, 0, last};
    std::copy(std::begin(address), std::end(address), device.ipv4Address);
    device.mac[5] = last;
    device.httpPort = 80;
    device.deviceKind = kind;
    device.modelCode = model;
    std::snprintf(device.name, sizeof device.name, "Dev-%u", last);
    return device;
}

// Matches the address Device builds, so reply keys and recorded request hosts line up.
std::string Host(uint8_t last)
{
    return "10.77.0." + std::to_string(last);
}

struct RunResult {
    std::optional<BatchSummary> summary;
    std::vector<Outcome> outcomes;
    std::vector<DeviceRecord> failed;
};

// Concurrency 1 runs devices one at a time, which the order checks below depend on; polling stops
// after 5000 tries of 20 ms on the fast clock, and a refused Start returns an empty result that
// callers' ASSERT_TRUE on summary catches.
RunResult RunToSummary(std::vector<DeviceRecord> devices, BatchStepWork step)
{
    BatchRun run(FastClock(), 1);
    RunResult result;
    if (!run.Start(std::move(devices), std::move(step)))
        return result;
    for (int i = 0; i < 5000 && !result.summary; ++i) {
        result.summary = run.TakeSummary();
        if (!result.summary)
            FastClock().SleepMs(20);
    }
    result.outcomes = run.Outcomes();
    result.failed = run.FailedDevices();
    return result;
}

// 09:05:07 on 2026-03-01 in UTC+01:00.
LocalMoment Moment(int32_t offsetSeconds = 3600)
{
    // Fields are year, 1-based month, day, hour, minute, second and UTC offset in seconds; the
    // default 3600 is one hour ahead.
    return {2026, 3, 1, 9, 5, 7, offsetSeconds};
}

BatchCredentials Account()
{
    return {u"admin", u"Kite5678"};
}

// A fresh folder for the area table, removed after the test.
class AreaTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the buffer must be writable and is
        // read back as the folder name.
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrin_tz_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_table = m_folder + "/" + kTimeZoneTableName;
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    // Binary mode writes line endings exactly as given; tests use both \r\n and \n.
    void WriteTable(const std::string& text) { std::ofstream(m_table, std::ios::binary) << text; }

    std::string m_folder;
    std::string m_table;
};

}  // namespace

TEST(TimeAdjustTargets, CameraWithoutLeadingZerosRecorderWithMonthFromZero)
{
    // The camera form drops leading zeros and keeps the month; the recorder form pads the time to
    // two digits, sends the month minus one (3 becomes 2, 1 becomes 0) and appends the area
    // number.
    EXPECT_EQ(CameraClockTarget(Moment()), "/setclock?Time=9:5:7&Date=2026/3/1");
    EXPECT_EQ(RecorderClockTarget(Moment(), 3), "/getclock?cmd=set&Time=09:05:07&Date=2026/2/1&AREA=3");
    EXPECT_EQ(RecorderClockTarget({2027, 1, 31, 23, 59, 0, 0}, 0),
              "/getclock?cmd=set&Time=23:59:00&Date=2027/0/31&AREA=0");
}

TEST(TimeAdjustTargets, OffsetTextAndLocaleRegion)
{
    // Offset in hours with two decimals: -12600 s is -3.5 h, 20700 s is 5.75 h.
    EXPECT_EQ(TimeZoneOffsetText(3600), "1.00");
    EXPECT_EQ(TimeZoneOffsetText(-(3 * 3600 + 1800)), "-3.50");
    EXPECT_EQ(TimeZoneOffsetText(5 * 3600 + 45 * 60), "5.75");
    EXPECT_EQ(TimeZoneOffsetText(0), "0.00");
    // The region is the part after the language separator, up to any dot or at-sign; locales with
    // no separator give an empty region.
    const std::pair<const char*, const char*> regions[] = {
        {"de-DE", "DE"}, {"de_DE.UTF-8", "DE"}, {"de_DE@euro", "DE"}, {"zh_TW.Big5", "TW"},
        {"C", ""},       {"C.UTF-8", ""},       {"POSIX", ""},        {"", ""},
    };
    for (const auto& [locale, region] : regions)
        EXPECT_EQ(LocaleRegion(locale), region) << locale;
}

TEST_F(AreaTableTest, RegionKeyThenDefaultKeyThenZero)
{
    // Lookup order is the key for offset and region, then the offset's default key, then 0; a
    // missing file also gives 0.
    EXPECT_EQ(TimeZoneArea(m_table, 3600, "DE"), 0) << "no table";
    WriteTable("[Init]\r\ntz_1.00_DE=3\r\ntz_1.00_default=5\r\ntz_-3.50_default=12\r\ntz_-3.50_BR=0\r\n");
    EXPECT_EQ(TimeZoneArea(m_table, 3600, "DE"), 3);
    EXPECT_EQ(TimeZoneArea(m_table, 3600, "FR"), 5) << "no key for the region";
    // The BR key exists but holds 0, which counts as absent, so the default 12 is used.
    EXPECT_EQ(TimeZoneArea(m_table, -(3 * 3600 + 1800), "BR"), 12) << "a region key of 0 falls back";
    EXPECT_EQ(TimeZoneArea(m_table, 7200, "DE"), 0) << "no key for the offset";
    EXPECT_EQ(TimeZoneArea(m_table, 3600, ""), 0) << "a locale without a region";
}

TEST(TimeAdjustClock, LocalMomentFollowsTheZoneWithDaylightTime)
{
    SavedEnvironment saved;
    // TZ is saved so Restore can put it back; the EXPECTs below do not abort, so Restore and the
    // final tzset always run.
    saved.Save({"TZ"}, false);
    struct Case {
        const char* zone;
        int64_t utc;
        LocalMoment expected;
    };
    const int64_t winter = 1772352307;  // 2026-03-01T08:05:07Z
    const int64_t summer = 1783332000;  // 2026-07-06T10:00:00Z
    // POSIX TZ strings need no zone database; the third carries daylight rules, so the summer
    // instant must come out with a 7200-second offset.
    const Case cases[] = {
        {"<+01>-1", winter, {2026, 3, 1, 9, 5, 7, 3600}},
        {"<-0330>3:30", winter, {2026, 3, 1, 4, 35, 7, -12600}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, {2026, 7, 6, 12, 0, 0, 7200}},
    };
    for (const Case& c : cases) {
        // tzset after setenv makes the C library reread TZ before LocalMomentAt converts.
        setenv("TZ", c.zone, 1);
        tzset();
        const LocalMoment m = LocalMomentAt(c.utc);
        // Comparing tuples checks all seven fields in one expectation and reports the zone on
        // mismatch.
        EXPECT_EQ(std::tie(m.year, m.month, m.day, m.hour, m.minute, m.second, m.utcOffsetSeconds),
                  std::tie(c.expected.year, c.expected.month, c.expected.day, c.expected.hour, c.expected.minute,
                           c.expected.second, c.expected.utcOffsetSeconds))
            << c.zone;
    }
    saved.Restore();
    tzset();
}

TEST_F(AreaTableTest, EachClassGetsItsCommand)
{
    // \n-only line endings; the DE key for offset 1.00 must still be found.
    WriteTable("[Init]\ntz_1.00_DE=3\n");
    PerHostHttp http;
    std::vector<OnvifTarget> onvifTargets;
    // Account, fixed moment, table path, region, and an ONVIF setter that records each target and
    // succeeds.
    TimeAdjustValues values{Account(), [] { return Moment(); }, m_table, "DE",
                            [&onvifTargets](const OnvifTarget& target, const std::stop_token&) {
                                onvifTargets.push_back(target);
                                return Outcome{};
                            }};
    // Three HTTP requests for four devices: kinds 7 and 9983 get the camera command, 108 the
    // recorder command with area 3 from the table, and 10001 goes to the ONVIF setter instead.
    std::vector<DeviceRecord> devices = {Device(1, 7), Device(2, 108), Device(3, 10001), Device(4, 9983)};
    // Port 443 is what turns on https and anyAuthentication in the fourth device's request.
    devices[3].httpPort = 443;
    const RunResult result = RunToSummary(devices, TimeAdjustStep(http, values));
    ASSERT_TRUE(result.summary);
    EXPECT_EQ(result.summary->failed, 0u);
    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/setclock?Time=9:5:7&Date=2026/3/1");
    EXPECT_EQ(requests[1].target, "/getclock?cmd=set&Time=09:05:07&Date=2026/2/1&AREA=3");
    EXPECT_EQ(requests[2].target, "/setclock?Time=9:5:7&Date=2026/3/1");
    for (const DeviceRequest& r : requests) {
        EXPECT_EQ(r.transport, DeviceTransport::kCurl);
        EXPECT_EQ(std::tie(r.user, r.password), std::make_tuple("admin", "Kite5678"));
    }
    EXPECT_FALSE(requests[0].https || requests[0].anyAuthentication);
    EXPECT_TRUE(requests[2].https && requests[2].anyAuthentication);
    EXPECT_EQ(requests[2].port, 443);
    ASSERT_EQ(onvifTargets.size(), 1u);
    EXPECT_EQ(onvifTargets[0].host, Host(3));
    EXPECT_EQ(onvifTargets[0].onvifPort, 80);
    EXPECT_STREQ(onvifTargets[0].password, "Kite5678");
}

// The run stops at the first failure whatever made it: a kind without a command, a camera
// that refuses the login, a recorder or an ONVIF device that does not take the time.
TEST(TimeAdjustRun, SecondOfThreeFailingStopsTheRun)
{
    // An empty secondReply leaves the default OK reply; onvif is what the ONVIF setter returns for
    // this case.
    struct Case {
        const char* what;
        uint32_t secondKind;
        std::optional<DeviceReply> secondReply;
        Outcome onvif;
        OutcomeCode expected;
    };
    // Kind 106 has no command and fails as kNotSupported; a 401 becomes kAuthenticationFailed; a
    // transport failure keeps its code; a 500 becomes kHttpStatus; an ONVIF failure keeps its
    // code.
    const Case cases[] = {
        {"unknown kind", 106, {}, {}, OutcomeCode::kNotSupported},
        {"camera 401", 7, Answer(401, "HTTP/1.1 401 Unauthorized\r\n\r\n"), {}, OutcomeCode::kAuthenticationFailed},
        {"silent recorder", 108, DeviceReply{Failure(OutcomeCode::kTimedOut), 0, {}, 0}, {}, OutcomeCode::kTimedOut},
        {"recorder 500", 9996, Answer(500, "HTTP/1.1 500 Internal Server Error\r\n\r\n"), {}, OutcomeCode::kHttpStatus},
        {"ONVIF fault", 9958, {}, Failure(OutcomeCode::kDeviceFault), OutcomeCode::kDeviceFault},
    };
    for (const Case& c : cases) {
        PerHostHttp http;
        if (c.secondReply)
            http.replies[Host(2)] = *c.secondReply;
        // A table path that does not exist, so any recorder area lookup gives 0.
        TimeAdjustValues values{Account(), [] { return Moment(); }, "/nonexistent/TimeZoneIDTable.ini", "DE",
                                [&c](const OnvifTarget&, const std::stop_token&) { return c.onvif; }};
        const RunResult result =
            RunToSummary({Device(1, 7), Device(2, c.secondKind), Device(3, 7)}, TimeAdjustStep(http, values));
        ASSERT_TRUE(result.summary) << c.what;
        ASSERT_EQ(result.outcomes.size(), 3u);
        EXPECT_TRUE(result.outcomes[0].ok()) << c.what;
        EXPECT_EQ(result.outcomes[1].code, c.expected) << c.what;
        // The third device never runs: it ends as cancelled and no request names its host.
        EXPECT_EQ(result.outcomes[2].code, OutcomeCode::kCancelled) << c.what;
        ASSERT_FALSE(result.failed.empty());
        EXPECT_EQ(result.failed.front().mac[5], 2) << "the first failed device stopped the run";
        for (const DeviceRequest& r : http.Requests())
            EXPECT_NE(r.host, Host(3)) << c.what << ": the third device is not touched";
    }
}

TEST(TimeAdjustTexts, StatusLines)
{
    // Parts are joined with \r\n; the fail text adds IP and Port labels.
    EXPECT_EQ(TimeAdjustProgressText(1, 3, "Lobby", "10.77.0.2"), "Time Adjust process... 1/3\r\nLobby\r\n10.77.0.2");
    EXPECT_EQ(TimeAdjustFailText(1, 3, "10.77.0.2", 80), "1/3\r\nIP:10.77.0.2\r\nPort:80\r\nSet As Default is Fail...");
}

TEST(OsdSwitch, TwoFamilyDevicesAndACameraGiveTwoRequestsAndCountThree)
{
    // Both values of show; v is then "1" or "0" in all three overlay fields.
    for (const bool show : {true, false}) {
        PerHostHttp http;
        // Only the recorder-family devices get a request; the kind 7, model 63 camera is counted
        // as skipped, not as a success.
        const RunResult result = RunToSummary(
            {Device(1, 0, kModelCodeRecorderFamily), Device(2, 7, 63), Device(3, 0, kModelCodeRecorderFamily)},
            OsdSwitchStep(http, Account(), show));
        ASSERT_TRUE(result.summary);
        EXPECT_EQ(result.summary->total, 3u);
        EXPECT_EQ(result.summary->failed, 0u);
        EXPECT_EQ(result.summary->skipped, 1u) << "the camera got nothing: no success";
        EXPECT_EQ(result.summary->succeeded, 2u);
        const auto requests = http.Requests();
        ASSERT_EQ(requests.size(), 2u);
        const std::string v = show ? "1" : "0";
        for (const DeviceRequest& r : requests) {
            EXPECT_EQ(r.target, "/cgi-bin/textoverlay_cgi?action=set&channel=0&user=admin&pwd=Kite5678&TitleValue=" +
                                    v + "&TimeValue=" + v + "&DateValue=" + v);
            // Socket transport with an empty user: the account travels only inside the query
            // string.
            EXPECT_EQ(r.transport, DeviceTransport::kSocket);
            EXPECT_TRUE(r.user.empty()) << "the account goes in the query only";
        }
        // The second request is device 3's, so list order holds and the camera between them was
        // passed over.
        EXPECT_EQ(requests[1].host, Host(3));
    }
    EXPECT_EQ(OsdProgressText(2, 3), " 2 / 3 Items Updating");
}

TEST(OsdSwitch, AccountCannotChangeTheRequest)
{
    // User and password are percent-encoded (space %20, & %26, = %3D, # %23), so an account cannot
    // add or end query fields.
    EXPECT_EQ(OsdSwitchTarget("ad min", "p&w=1#x", true),
              "/cgi-bin/textoverlay_cgi?action=set&channel=0&user=ad%20min&pwd=p%26w%3D1%23x&TitleValue=1&TimeValue=1"
              "&DateValue=1");
    // A 40-byte password leaves no run of 32, since it is cut to at most 31 bytes.
    EXPECT_EQ(OsdSwitchTarget("admin", std::string(40, 'x'), false).find(std::string(32, 'x')), std::string::npos)
        << "at most 31 bytes";
}

TEST(OsdSwitch, ReplyWithoutOkInItsFirst1023BytesFails)
{
    PerHostHttp http;
    // Device 1 has no OK; device 2's OK lies past the first 1023 bytes; device 3's connect failure
    // keeps its code; device 4 gets the default reply and is the only success.
    http.replies[Host(1)] = Answer(401, "HTTP/1.0 401 Unauthorized\r\n\r\nRequest failed");
    http.replies[Host(2)] = Answer(200, "HTTP/1.0 200 Fine\r\n\r\n" + std::string(1100, '.') + "OK");
    http.replies[Host(3)] = DeviceReply{Failure(OutcomeCode::kConnectFailed), 0, {}, 0};
    const RunResult result =
        RunToSummary({Device(1, 0, kModelCodeRecorderFamily), Device(2, 0, kModelCodeRecorderFamily),
                      Device(3, 0, kModelCodeRecorderFamily), Device(4, 0, kModelCodeRecorderFamily)},
                     OsdSwitchStep(http, Account(), true));
    ASSERT_TRUE(result.summary);
    EXPECT_EQ(result.summary->failed, 3u);
    ASSERT_EQ(result.failed.size(), 3u);
    EXPECT_EQ(result.failed[0].mac[5], 1);
    EXPECT_EQ(result.failed[2].mac[5], 3);
    EXPECT_EQ(result.outcomes[2].code, OutcomeCode::kConnectFailed);
}

TEST(SddpSwitch, ModelRanges)
{
    // Pairs sit on the range edges, so each boundary is checked from both sides, e.g. 36 none, 37
    // SddpSetting, 40 ApplyCgi, 49 none.
    const std::pair<uint16_t, SddpRequest> cases[] = {
        {36, SddpRequest::None},         {37, SddpRequest::SddpSetting},  {39, SddpRequest::SddpSetting},
        {40, SddpRequest::ApplyCgi},     {48, SddpRequest::ApplyCgi},     {49, SddpRequest::None},
        {50, SddpRequest::SddpSetting},  {57, SddpRequest::SddpSetting},  {58, SddpRequest::ApplyCgi},
        {63, SddpRequest::None},         {64, SddpRequest::ApplyCgi},     {70, SddpRequest::None},
        {71, SddpRequest::SddpSetting},  {72, SddpRequest::None},         {78, SddpRequest::SddpSetting},
        {79, SddpRequest::ApplyCgi},     {86, SddpRequest::ApplyCgi},     {87, SddpRequest::SddpSetting},
        {91, SddpRequest::SddpSetting},  {92, SddpRequest::None},         {100, SddpRequest::ApplyCgi},
        {299, SddpRequest::ApplyCgi},    {300, SddpRequest::SddpSetting}, {362, SddpRequest::None},
        {399, SddpRequest::SddpSetting}, {400, SddpRequest::ApplyCgi},    {999, SddpRequest::ApplyCgi},
        {1000, SddpRequest::None},       {9986, SddpRequest::None},       {10001, SddpRequest::None},
    };
    for (const auto& [model, request] : cases)
        EXPECT_EQ(SddpRequestOf(model), request) << model;
    // Each request kind has its own path and field name, and the bool becomes 1 or 0.
    EXPECT_EQ(SddpTarget(SddpRequest::ApplyCgi, false), "/apply.cgi?action=sddp_apply&Sddp_Flag=0");
    EXPECT_EQ(SddpTarget(SddpRequest::SddpSetting, true), "/sddpsetting?CMD=set&SDDP=1");
}

TEST(SddpSwitch, DisableSendsFlagZeroWithCredentialsAndCountsEveryRow)
{
    PerHostHttp http;
    http.replies[Host(4)] = Answer(401, "HTTP/1.0 401 Unauthorized\r\n\r\n");
    // Models 63, 120, 55 and 450 map to none, ApplyCgi, SddpSetting and ApplyCgi, giving three
    // requests in that order.
    const RunResult result = RunToSummary({Device(1, 7, 63), Device(2, 7, 120), Device(3, 7, 55), Device(4, 7, 450)},
                                          SddpSwitchStep(http, Account(), false));
    ASSERT_TRUE(result.summary);
    EXPECT_EQ(result.summary->total, 4u);
    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 3u) << "model 63 gets no request";
    EXPECT_EQ(requests[0].target, "/apply.cgi?action=sddp_apply&Sddp_Flag=0");
    EXPECT_EQ(requests[1].target, "/sddpsetting?CMD=set&SDDP=0");
    EXPECT_EQ(requests[2].target, "/apply.cgi?action=sddp_apply&Sddp_Flag=0");
    for (const DeviceRequest& r : requests)
        EXPECT_EQ(std::tie(r.user, r.password, r.timeoutMs), std::make_tuple("admin", "Kite5678", 5000u));
    // Two successes, one skip for model 63, and one failure for the 401 on device 4.
    EXPECT_EQ(std::tie(result.summary->succeeded, result.summary->skipped, result.summary->failed),
              std::make_tuple(size_t{2}, size_t{1}, size_t{1}));
    ASSERT_EQ(result.failed.size(), 1u) << "a refused login is no success";
    EXPECT_EQ(result.failed[0].mac[5], 4);
    EXPECT_EQ(SddpProgressText(4, 4), "Update process... 4/4");
}
