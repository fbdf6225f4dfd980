#include "batch/default_job.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

#include "support/fake_device_http.h"
#include "support/test_clocks.h"

namespace {

// 60 s of waiting in 1.2 s: slow enough that a loaded machine keeps the 10 s steps apart.
ScaledClock& QuickClock()
{
    static ScaledClock clock(50);
    return clock;
}

DeviceRecord Device(uint8_t last, uint32_t kind, uint16_t model = 100)
{
    DeviceRecord device{};
    device.ipv4Address[0] = 10;
    device.ipv4Address[3] = last;
    device.mac[5] = last;
    device.httpPort = 80;
    device.deviceKind = kind;
    device.modelCode = model;
    return device;
}

// Answers by target, noting when each request came on the clock.
class ScriptedHttp final : public DeviceHttp {
public:
    struct Noted {
        int64_t atMs;
        DeviceRequest request;
    };
    using Answer = std::function<DeviceReply(const DeviceRequest&)>;
    explicit ScriptedHttp(Answer answer) : m_answer(std::move(answer)) {}

    DeviceReply Get(const DeviceRequest& request, std::stop_token) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_noted.push_back({QuickClock().NowMs(), request});
        }
        return m_answer(request);
    }
    DeviceReply Post(const DeviceRequest&, const std::string&, const std::string&, const std::string&, std::string_view,
                     std::stop_token) override
    {
        return {};
    }
    DeviceReply Upload(const DeviceRequest&, const std::string&, const std::string&, const UploadProgress&,
                       std::stop_token) override
    {
        return {};
    }
    DeviceReply Raw(const std::string&, uint16_t, std::string_view) override { return {}; }

    std::vector<Noted> NotedRequests()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_noted;
    }

private:
    Answer m_answer;
    std::mutex m_lock;
    std::vector<Noted> m_noted;
};

DeviceReply Reply(std::string text)
{
    DeviceReply reply;
    reply.text = std::move(text);
    return reply;
}

DeviceReply NoReply()
{
    DeviceReply reply;
    reply.outcome = Failure(OutcomeCode::kConnectFailed);
    return reply;
}

// Each device's outcome as the run concludes it.
class OutcomeNotes final : public BatchObserver {
public:
    void DeviceProcessed(size_t index, const Outcome& outcome) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_outcomes[index] = outcome;
    }
    std::map<size_t, Outcome> Outcomes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_outcomes;
    }

private:
    std::mutex m_lock;
    std::map<size_t, Outcome> m_outcomes;
};

std::optional<BatchSummary> RunDefault(BatchRun& run, std::vector<DeviceRecord> devices, DeviceHttp& http,
                                       DefaultJobValues values, std::shared_ptr<OutcomeNotes> notes = {})
{
    DefaultWork work = MakeDefaultWork(http, std::move(values));
    if (!run.Start(std::move(devices), work.step, work.settle, notes))
        return std::nullopt;
    // At most 10 s of real time.
    for (int i = 0; i < 10000; ++i) {
        if (auto summary = run.TakeSummary())
            return summary;
        QuickClock().SleepMs(200);
    }
    return std::nullopt;
}

DefaultJobValues Values(int targetType)
{
    DefaultJobValues values;
    values.credentials = {u"admin", u"Kite5678"};
    values.targetType = targetType;
    values.recorderToken = std::string(64, 't');
    return values;
}

TEST(DefaultJob, TargetType1SendsOneCameraResetEach)
{
    ScriptedHttp http([](const DeviceRequest&) { return Reply("HTTP/1.1 200 OK\r\n\r\nSystem Reboot"); });
    BatchRun run(QuickClock(), 1);
    const auto summary = RunDefault(run, {Device(2, 107), Device(3, 107)}, http, Values(1));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->failed, 0u);
    const auto noted = http.NotedRequests();
    ASSERT_EQ(noted.size(), 2u);
    for (const auto& n : noted) {
        EXPECT_EQ(n.request.target, "/develop?default=3");
        EXPECT_EQ(n.request.port, 80);
        EXPECT_EQ(n.request.userAgent, "ActiveX(Ambrelix)");
        EXPECT_EQ(n.request.transport, DeviceTransport::kCurl);
        EXPECT_FALSE(n.request.https);
        EXPECT_EQ(n.request.user, "admin");
    }
}

// The AI device's reset on 8592; the device is away at the first probe (30 s) and back at the
// second (60 s); the camera part's reset follows 10 s later; the summary waits for it. A second
// device never comes back: after three probes it is no longer waited for, and it failed, since
// its second reset was never sent.
TEST(DefaultJob, TargetType3RunsBothStagesAndTheSummaryWaitsForThem)
{
    std::atomic<int> probesOfFirst{0};
    ScriptedHttp http([&](const DeviceRequest& request) {
        if (request.target == "/server") {
            if (request.host == "10.0.0.2" && ++probesOfFirst >= 2)
                return Reply("HTTP/1.1 200 OK\r\n\r\nSoftware Version=1");
            return NoReply();
        }
        return Reply("HTTP/1.1 200 OK\r\n\r\nSystem Reboot");
    });
    BatchRun run(QuickClock(), 1);
    const int64_t start = QuickClock().NowMs();
    auto notes = std::make_shared<OutcomeNotes>();
    const auto summary = RunDefault(run, {Device(2, 107), Device(3, 107)}, http, Values(3), notes);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->failed, 1u);
    const auto outcomes = notes->Outcomes();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_TRUE(outcomes.at(0).ok());
    EXPECT_EQ(outcomes.at(1).code, OutcomeCode::kTimedOut);
    EXPECT_NE(outcomes.at(1).detail.find("did not come back"), std::string::npos) << outcomes.at(1).detail;
    std::vector<std::string> first;
    std::vector<int64_t> firstAt;
    int probesOfSecond = 0;
    for (const auto& n : http.NotedRequests()) {
        if (n.request.host == "10.0.0.2") {
            first.push_back(n.request.target + ":" + std::to_string(n.request.port));
            firstAt.push_back((n.atMs - start + 5000) / 10000 * 10);  // to the nearest 10 s
        } else if (n.request.target == "/server") {
            ++probesOfSecond;
        }
    }
    EXPECT_EQ(first, (std::vector<std::string>{"/system?default=1:8592", "/server:80", "/server:80",
                                               "/maintenance?default=0x004Fffff:80"}));
    EXPECT_EQ(firstAt, (std::vector<int64_t>{0, 30, 60, 70}));
    EXPECT_EQ(probesOfSecond, 3);
    EXPECT_GE(QuickClock().NowMs() - start, 90000) << "the summary came before the last probe";
}

// A device whose "/server" redirects to its login page is back when that page answers; the
// login page is asked only on the device's own host, and the credentials never leave it.
TEST(DefaultJob, TargetType3FollowsARedirectToTheLoginPageOnTheSameHost)
{
    struct Case {
        const char* location;
        bool back;
        const char* asked;  // the login page's host:port and target, if asked
    } cases[] = {
        {"http://10.0.0.2:8080/login.html", true, "10.0.0.2:8080/login.html"},
        {"/login.html", true, "10.0.0.2:80/login.html"},
        {"http://10.0.0.99:8080/login.html", false, ""},
    };
    for (const Case& c : cases) {
        ScriptedHttp http([&](const DeviceRequest& request) {
            if (request.target == "/server")
                return Reply(std::string("HTTP/1.1 302 Found\r\nLocation: ") + c.location + "\r\n\r\n");
            if (request.target == "/login.html")
                return Reply("HTTP/1.1 200 OK\r\n\r\n<html></html>");
            return Reply("HTTP/1.1 200 OK\r\n\r\nSystem Reboot");
        });
        BatchRun run(QuickClock(), 1);
        const auto summary = RunDefault(run, {Device(2, 107)}, http, Values(3));
        ASSERT_TRUE(summary) << c.location;
        EXPECT_EQ(summary->failed, c.back ? 0u : 1u) << c.location;
        std::string asked;
        bool secondStage = false;
        for (const auto& n : http.NotedRequests()) {
            if (n.request.target == "/login.html") {
                asked = n.request.host + ":" + std::to_string(n.request.port) + n.request.target;
                EXPECT_EQ(n.request.user, "admin");
            }
            secondStage = secondStage || n.request.target == "/maintenance?default=0x004Fffff";
            EXPECT_EQ(n.request.host, "10.0.0.2") << c.location;
        }
        EXPECT_EQ(asked, c.asked) << c.location;
        EXPECT_EQ(secondStage, c.back) << c.location;
    }
}

TEST(DefaultJob, RecordersCountAsUpdatedWithoutAnAnswerAndCamerasFailWithout)
{
    ScriptedHttp http([](const DeviceRequest&) { return NoReply(); });
    BatchRun run(QuickClock(), 1);
    const auto summary = RunDefault(run, {Device(2, 109, 300), Device(3, 107)}, http, Values(1));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->failed, 1u);
    const auto noted = http.NotedRequests();
    ASSERT_EQ(noted.size(), 2u);
    EXPECT_EQ(noted[0].request.target, "/systemsetup?submenu=maintenance&cmd=factorydefault");
    EXPECT_EQ(noted[0].request.timeoutMs, 15000u);
    EXPECT_EQ(noted[0].request.userAgent, std::string(64, 't'));
    EXPECT_EQ(run.FailedDevices()[0].ipv4Address[3], 3);
}

// The recorder family: keeping the network sends the query reset; without the tool the hard
// reset, which must say both "rebooting" and "200 OK".
TEST(DefaultJob, RecorderFamilyResets)
{
    struct Case {
        std::optional<bool> keepNetwork;
        std::string reply;
        const char* target;
        bool ok;
        std::u16string password = u"Kite5678";
    };
    const Case cases[] = {
        {true, "HTTP/1.0 200 OK\r\n\r\nOK", "/cgi-bin/factorydefault_cgi?user=admin&pwd=Kite5678", true},
        {true, "HTTP/1.0 401 Unauthorized\r\n\r\n", "/cgi-bin/factorydefault_cgi?user=admin&pwd=Kite5678", false},
        {false, "HTTP/1.0 200 OK\r\n\r\nrebooting", "/cgi-bin/hardfactorydefault_cgi?user=admin&pwd=Kite5678", true},
        {std::nullopt, "HTTP/1.0 200 OK\r\n\r\nOK", "/cgi-bin/hardfactorydefault_cgi?user=admin&pwd=Kite5678", false},
        // The account cannot end the parameter it stands in.
        {true, "HTTP/1.0 200 OK\r\n\r\nOK", "/cgi-bin/factorydefault_cgi?user=admin&pwd=a%26b%3Dc%23d", true,
         u"a&b=c#d"},
    };
    for (const Case& c : cases) {
        FakeDeviceHttp http;
        http.replyText = c.reply;
        DefaultJobValues values = Values(0);
        values.keepNetwork = c.keepNetwork;
        values.credentials.password = c.password;
        BatchRun run(QuickClock(), 1);
        DefaultWork work = MakeDefaultWork(http, values);
        ASSERT_TRUE(run.Start({Device(9, 10001, 9986)}, work.step, work.settle));
        std::optional<BatchSummary> summary;
        for (int i = 0; i < 10000 && !summary; ++i, QuickClock().SleepMs(200))
            summary = run.TakeSummary();
        ASSERT_TRUE(summary) << c.target << " must be counted";
        EXPECT_EQ(summary->failed, c.ok ? 0u : 1u) << c.reply;
        const auto noted = http.Requests();
        ASSERT_EQ(noted.size(), 1u);
        EXPECT_EQ(noted[0].request.target, c.target);
        EXPECT_EQ(noted[0].request.transport, DeviceTransport::kSocket);
        EXPECT_TRUE(noted[0].request.user.empty()) << "the account goes in the query only";
    }
}

TEST(DefaultJob, StatusLinesCutLongNames)
{
    const uint8_t mac[6] = {0x0a, 0x7a, 0, 1, 0xbc, 0xff};
    EXPECT_EQ(DefaultDeviceLine(std::string(48, 'N'), mac, "10.0.0.2", 80),
              std::string(44, 'N') + "...\r\nMAC=0A:7A:00:01:BC:FF\r\n10.0.0.2:80");
    EXPECT_EQ(DefaultDeviceLine(std::string(47, 'N'), mac, "10.0.0.2", 80).substr(0, 48), std::string(47, 'N') + "\r");
    EXPECT_EQ(DefaultProgressText(1, 3), "Set Default process... 1/3\r\n");
    EXPECT_EQ(DefaultSummaryText(2, 1), "Update finish! \nTotal Update 2 devices, Update Failed 1 devices");
}

}  // namespace
