#include "batch/zeph_jobs.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "batch/zeph_command.h"
#include "support/fake_device_http.h"
#include "support/test_clocks.h"

namespace {

DeviceRecord Recorder(uint8_t last, uint16_t port = 80)
{
    DeviceRecord device{};
    const uint8_t address[4] = {10, 77, 0, last};
    std::copy(std::begin(address), std::end(address), device.ipv4Address);
    device.mac[5] = last;
    device.httpPort = port;
    device.modelCode = 9992;
    return device;
}

std::optional<BatchSummary> RunToSummary(BatchRun& run, std::vector<DeviceRecord> devices, BatchStepWork step)
{
    if (!run.Start(std::move(devices), std::move(step)))
        return std::nullopt;
    for (int i = 0; i < 5000; ++i) {
        if (auto summary = run.TakeSummary())
            return summary;
        FastClock().SleepMs(20);
    }
    return std::nullopt;
}

TEST(ZephCommand, HeadBytesWithAndWithoutAccount)
{
    EXPECT_EQ(ZephRequestHead("admin", "Kite5678", "10.77.0.9", 8080, 57),
              "DVRPOST /dvr/cmd HTTP/1.1\r\nHost: 10.77.0.9:8080\r\nUser-Agent: QUILL_BRAE Client\r\n"
              "Connection: close\r\nAuthorization: Basic YWRtaW46S2l0ZTU2Nzg=\r\nContent-Length: 57\r\n"
              "Content-Disposition: form-data; name=\"datafile\";filename=\"command.xml\"\r\n"
              "Content-Type:text/xml\r\n\r\n");
    EXPECT_EQ(ZephRequestHead("", "ignored", "fd77::9", 80, 3),
              "DVRPOST /dvr/cmd HTTP/1.1\r\nHost: [fd77::9]:80\r\nUser-Agent: QUILL_BRAE Client\r\n"
              "Connection: close\r\nContent-Length: 3\r\n"
              "Content-Disposition: form-data; name=\"datafile\";filename=\"command.xml\"\r\n"
              "Content-Type:text/xml\r\n\r\n");
}

TEST(ZephCommand, DocumentFollowsTheHeadAndTheReplyIsJudgedWithoutCase)
{
    FakeDeviceHttp http;
    http.replyText = "HTTP/1.1 200 OK\r\n\r\n<DVR/>";
    const DeviceReply reply = PostZephCommand(http, "admin", "pw", "10.77.0.9", 80, "<DVR/>");
    EXPECT_TRUE(ZephReplyOk(reply)) << "capitals count";
    const auto noted = http.Requests();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].method, "RAW");
    EXPECT_EQ(noted[0].body, ZephRequestHead("admin", "pw", "10.77.0.9", 80, 6) + "<DVR/>");
    http.replyText = "HTTP/1.1 401 Unauthorized\r\n\r\n";
    EXPECT_FALSE(ZephReplyOk(PostZephCommand(http, "admin", "pw", "10.77.0.9", 80, "<DVR/>")));
}

TEST(ZephDocuments, ExactBytes)
{
    EXPECT_EQ(ZephClearLogDocument(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<DVR Platform=\"Hi3520\" >\r\n<ClearLog/>\r\n</DVR>\r\n");
    EXPECT_EQ(ZephImportDefaultDocument(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\r\n"
                                           "<DVR Platform=\"Hi3520\" >\r\n<ImportConfig Device=\"Default\"/>\r\n"
                                           "</DVR>\r\n");
    const std::string network = ZephNetworkDocument("10.0.0.7", "255.255.255.0", "10.0.0.1", "8.8.8.8");
    EXPECT_NE(network.find("\r\n<DHCP Enable=\"False\"  />\r\n<Static Enable=\"True\" IP=\"10.0.0.7\" "
                           "Mask=\"255.255.255.0\" Gateway=\"10.0.0.1\" DNS=\"8.8.8.8\" />\r\n"),
              std::string::npos);
    EXPECT_EQ(std::count(network.begin(), network.end(), '\n'), 15);
    EXPECT_TRUE(network.ends_with("</DVR>]]>\r\n</SetConfiguration>\r\n</DVR>\r\n"));
}

TEST(ZephAddresses, LimitsOfTheLastNumber)
{
    struct Case {
        const char* start;
        size_t recorders;
        std::optional<std::string> last;  // the last recorder's address; none: "Beyond the limits..."
    };
    const Case cases[] = {
        {"10.0.0.250", 4, "10.0.0.253"}, {"10.0.0.250", 5, std::nullopt},  // 250 + 5 = 255
        {"10.0.0.1", 1, "10.0.0.1"},     {"10.0.0.", 1, std::nullopt},
        {"10.0.0.x", 1, std::nullopt},   {"nodots", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto plan = PlanZephAddresses(c.start, c.recorders);
        ASSERT_EQ(plan.has_value(), c.last.has_value()) << c.start << " with " << c.recorders;
        if (plan) {
            EXPECT_EQ(plan->AddressOf(c.recorders - 1), *c.last);
        }
    }
}

// The second of three recorders fails: it uses up its address all the same, and its status
// line says so; the others show old and new address.
TEST(ZephNetworkJob, AFailedRecorderKeepsItsPlaceInTheNumbering)
{
    struct Split final : DeviceHttp {
        DeviceReply Get(const DeviceRequest&, std::stop_token) override { return {}; }
        DeviceReply Post(const DeviceRequest&, const std::string&, const std::string&, const std::string&,
                         std::string_view, std::stop_token) override
        {
            return {};
        }
        DeviceReply Upload(const DeviceRequest&, const std::string&, const std::string&, const UploadProgress&,
                           std::stop_token) override
        {
            return {};
        }
        DeviceReply Raw(const std::string& host, uint16_t, std::string_view bytes) override
        {
            std::lock_guard<std::mutex> guard(lock);
            bodies.emplace_back(bytes);
            DeviceReply reply;
            reply.text = host == "10.77.0.3" ? "HTTP/1.1 500 Internal Server Error\r\n\r\n" : "HTTP/1.1 200 Ok\r\n\r\n";
            return reply;
        }
        std::mutex lock;
        std::vector<std::string> bodies;
    } http;
    struct Lines final : BatchObserver {
        void DeviceProgress(size_t index, const JobProgress& progress) override
        {
            std::lock_guard<std::mutex> guard(lock);
            byDevice[index] = progress.step;
        }
        std::mutex lock;
        std::map<size_t, std::string> byDevice;
    };
    auto lines = std::make_shared<Lines>();
    BatchRun run(FastClock(), 1);
    ZephNetworkValues values{*PlanZephAddresses("10.0.0.20", 3), "255.255.255.0", "10.0.0.1", "8.8.8.8"};
    ASSERT_TRUE(run.Start({Recorder(2), Recorder(3), Recorder(4, 8080)},
                          ZephNetworkStep(http, {u"admin", u"Kite5678"}, values), {}, lines));
    std::optional<BatchSummary> summary;
    for (int i = 0; i < 5000 && !summary; ++i, FastClock().SleepMs(20))
        summary = run.TakeSummary();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->failed, 1u);
    ASSERT_EQ(http.bodies.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(http.bodies[i].find("IP=\"10.0.0." + std::to_string(20 + i) + "\""), std::string::npos) << i;
    EXPECT_EQ(lines->byDevice[0],
              "0/3\r\nIP:10.77.0.2\r\nPort:80\r\nSet As Default for IP:10.0.0.20 is successfully...");
    EXPECT_EQ(lines->byDevice[1], "1/3\r\nIP:10.77.0.3\r\nPort:80\r\nSet As Default is Fail...");
    EXPECT_EQ(lines->byDevice[2],
              "2/3\r\nIP:10.77.0.4\r\nPort:8080\r\nSet As Default for IP:10.0.0.22 is successfully...");
}

// ClearLog then ImportConfig per recorder; only the second reply decides.
TEST(ZephDefaultJob, TwoPostsPerRecorderAndTheSecondDecides)
{
    FakeDeviceHttp http;
    http.replyText = "HTTP/1.1 200 ok\r\n\r\n";
    BatchRun run(FastClock(), 1);
    auto summary = RunToSummary(run, {Recorder(2), Recorder(3)}, ZephDefaultStep(http, {u"admin", u"pw"}));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->failed, 0u);
    const auto noted = http.Requests();
    ASSERT_EQ(noted.size(), 4u);
    EXPECT_TRUE(noted[0].body.ends_with(ZephClearLogDocument()));
    EXPECT_TRUE(noted[1].body.ends_with(ZephImportDefaultDocument()));
    EXPECT_EQ(noted[2].request.host, "10.77.0.3");

    http.failure = Failure(OutcomeCode::kConnectFailed, "10.77.0.2:80");
    summary = RunToSummary(run, {Recorder(2)}, ZephDefaultStep(http, {u"admin", u"pw"}));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->failed, 1u);
    EXPECT_EQ(run.Outcomes()[0].code, OutcomeCode::kConnectFailed);
}

}  // namespace
