#include "batch/zeph_network_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "support/fake_device_http.h"
#include "support/test_clocks.h"

namespace {

DeviceRecord Recorder(uint8_t last)
{
    DeviceRecord device{};
    const uint8_t address[4] = {10, 88, 0, last};
    std::copy(std::begin(address), std::end(address), device.ipv4Address);
    device.mac[5] = last;
    device.httpPort = 80;
    device.modelCode = 9992;
    return device;
}

ZephNetworkInput Input(std::string start = "10.88.0.50")
{
    return {std::move(start), "255.255.255.0", "10.88.0.1", "8.8.8.8"};
}

// The values go into the document's attributes: anything but an address is refused.
TEST(ZephNetworkPlan, ValuesAreCheckedBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        ZephNetworkInput input;
        const char* says;  // nullptr: usable
    };
    const auto with = [](auto change) {
        ZephNetworkInput input = Input();
        change(input);
        return input;
    };
    const Case cases[] = {
        {"usable", Input(), nullptr},
        {"a /30", with([](auto& i) {
             i.mask = "255.255.255.252";
             i.gateway = "10.88.0.49";
         }),
         nullptr},
        {"start address", with([](auto& i) { i.startAddress = "abc.7"; }), "start address"},
        {"mask with an attribute", with([](auto& i) { i.mask = "255.255.255.0\" Evil=\"1"; }), "subnet mask"},
        {"DNS closing the element", with([](auto& i) { i.dns = "8.8.8.8\"/><PPPoE Enable=\"True"; }), "DNS"},
        {"gateway empty", with([](auto& i) { i.gateway = ""; }), "gateway"},
        {"mask with a hole", with([](auto& i) { i.mask = "255.0.255.0"; }), "mask"},
        {"mask of /31", with([](auto& i) { i.mask = "255.255.255.254"; }), "mask"},
        {"mask of /0", with([](auto& i) { i.mask = "0.0.0.0"; }), "mask"},
        {"gateway off the subnet", with([](auto& i) { i.gateway = "10.88.1.1"; }), "subnet of the start address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDeviceHttp http;
        ZephNetworkPlanner planner;
        const auto plan = planner.Plan(http, {u"admin", u"pw"}, c.input, 2);
        ASSERT_EQ(plan.refusal.has_value(), c.says != nullptr);
        if (c.says) {
            EXPECT_EQ(plan.refusal->kind, RefusalKind::kBadInput);
            EXPECT_NE(plan.refusal->message.find(c.says), std::string::npos) << plan.refusal->message;
        }
    }
}

// Recorders answering by host: true "200 Ok", false a refusal.
class Recorders final : public DeviceHttp {
public:
    DeviceReply Get(const DeviceRequest&, std::stop_token) override { return {}; }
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
    DeviceReply Raw(const std::string& host, uint16_t, std::string_view bytes) override
    {
        std::lock_guard<std::mutex> guard(lock);
        const std::string text(bytes);
        const size_t at = text.find("IP=\"") + 4;
        sent.push_back(text.substr(at, text.find('"', at) - at));
        DeviceReply reply;
        reply.text = answers[host] ? "HTTP/1.1 200 Ok\r\n\r\n" : "HTTP/1.1 500 Internal Server Error\r\n\r\n";
        return reply;
    }
    std::mutex lock;
    std::map<std::string, bool> answers;
    std::vector<std::string> sent;  // the new address of each document
};

size_t FailedOf(JobPlan<BatchStepWork> plan, const std::vector<DeviceRecord>& recorders)
{
    EXPECT_TRUE(plan.work);
    BatchRun run(FastClock(), 1);
    EXPECT_TRUE(run.Start(recorders, std::move(*plan.work)));
    std::optional<BatchSummary> summary;
    for (int i = 0; i < 5000 && !summary; ++i, FastClock().SleepMs(20))
        summary = run.TakeSummary();
    EXPECT_TRUE(summary);
    return summary ? summary->failed : 0;
}

// Two recorders from .50: the first takes .50, the second fails at .51. The re-run of the
// second passes over both, where it once got .50 as well.
TEST(ZephNetworkPlan, AnAddressSentOnceIsNeverSentAgainByTheSamePlanner)
{
    Recorders http;
    http.answers = {{"10.88.0.2", true}, {"10.88.0.3", false}};
    ZephNetworkPlanner planner;
    EXPECT_EQ(FailedOf(planner.Plan(http, {u"admin", u"pw"}, Input(), 2), {Recorder(2), Recorder(3)}), 1u);
    http.answers["10.88.0.3"] = true;
    EXPECT_EQ(FailedOf(planner.Plan(http, {u"admin", u"pw"}, Input(), 1), {Recorder(3)}), 0u);
    EXPECT_EQ(http.sent, (std::vector<std::string>{"10.88.0.50", "10.88.0.51", "10.88.0.52"}));
    EXPECT_EQ(planner.GivenAddresses(), http.sent);
}

// The limit counts the addresses passed over: .250 to .253 are four, and once .250 is given
// only three are left for a re-run.
TEST(ZephNetworkPlan, TheLimitCountsTheAddressesPassedOver)
{
    Recorders http;
    ZephNetworkPlanner planner;
    EXPECT_EQ(planner.Plan(http, {}, Input("10.88.0.250"), 5).refusal->kind, RefusalKind::kOutOfRange);
    http.answers["10.88.0.2"] = true;
    EXPECT_EQ(FailedOf(planner.Plan(http, {}, Input("10.88.0.250"), 1), {Recorder(2)}), 0u);
    EXPECT_EQ(planner.Plan(http, {}, Input("10.88.0.250"), 4).refusal->kind, RefusalKind::kOutOfRange);
    EXPECT_TRUE(planner.Plan(http, {}, Input("10.88.0.250"), 3).work);
}

}  // namespace
