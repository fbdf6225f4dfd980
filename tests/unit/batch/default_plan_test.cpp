#include "batch/default_plan.h"

#include <gtest/gtest.h>

#include "support/fake_device_http.h"
#include "support/test_clocks.h"

namespace {

DeviceRecord Device(uint8_t last, uint32_t kind, uint16_t model)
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

const DeviceRecord kCamera = Device(2, 107, 100);
const DeviceRecord kFamily = Device(9, 10001, kModelCodeRecorderFamily);

class CannedEnvironment final : public DefaultEnvironment {
public:
    std::optional<bool> KeepNetwork() override
    {
        ++asked;
        return keepNetwork;
    }
    bool ToolProgramExists() override { return true; }
    std::shared_ptr<ToolClient> OpenTool() override { return nullptr; }

    std::optional<bool> keepNetwork;
    int asked = 0;
};

// The requests the planned work sends, one device after the other.
std::vector<std::string> Targets(const DefaultWork& work, const std::vector<DeviceRecord>& devices,
                                 FakeDeviceHttp& http)
{
    BatchRun run(FastClock(), 1);
    EXPECT_TRUE(run.Start(devices, work.step, work.settle));
    std::optional<BatchSummary> summary;
    for (int i = 0; i < 5000 && !summary; ++i, FastClock().SleepMs(20))
        summary = run.TakeSummary();
    EXPECT_TRUE(summary);
    std::vector<std::string> targets;
    for (const auto& noted : http.Requests())
        targets.push_back(noted.request.target.substr(0, noted.request.target.find('?')));
    return targets;
}

// A recorder-family device anywhere in the list is asked about, not only in first place: a
// camera before it once let it take the hard reset and lose its network settings unasked.
TEST(DefaultPlan, TheKeepNetworkQuestionIsAskedWheneverTheListHoldsTheRecorderFamily)
{
    struct Case {
        const char* name;
        std::vector<DeviceRecord> devices;
        std::optional<bool> answer;
        int asked;
        std::optional<RefusalKind> refusal;
        std::vector<std::string> targets;
    };
    const Case cases[] = {
        {"camera then family, kept",
         {kCamera, kFamily},
         true,
         1,
         std::nullopt,
         {"/develop", "/cgi-bin/factorydefault_cgi"}},
        {"camera then family, not kept", {kCamera, kFamily}, false, 1, RefusalKind::kToolUnreachable, {}},
        {"camera then family, unanswered", {kCamera, kFamily}, std::nullopt, 1, RefusalKind::kDeclined, {}},
        {"family first, kept", {kFamily, kCamera}, true, 1, std::nullopt, {"/cgi-bin/factorydefault_cgi", "/develop"}},
        {"cameras only", {kCamera}, std::nullopt, 0, std::nullopt, {"/develop"}},
        {"no devices", {}, true, 0, RefusalKind::kBadInput, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDeviceHttp http;
        http.replyText = "HTTP/1.0 200 OK\r\n\r\nOK";
        CannedEnvironment environment;
        environment.keepNetwork = c.answer;
        DefaultJobValues values;
        values.credentials = {u"admin", u"Kite5678"};
        values.targetType = 1;
        const auto plan = PlanDefault(c.devices, values, http, environment);
        EXPECT_EQ(environment.asked, c.asked);
        ASSERT_EQ(plan.refusal.has_value(), c.refusal.has_value());
        if (c.refusal) {
            EXPECT_EQ(plan.refusal->kind, *c.refusal);
            EXPECT_FALSE(plan.work);
            continue;
        }
        ASSERT_TRUE(plan.work);
        EXPECT_EQ(Targets(*plan.work, c.devices, http), c.targets);
    }
}

// The target type is the cameras' choice: behind a recorder in first place it is not taken.
TEST(DefaultPlan, TheTargetTypeCountsOnlyWhenTheFirstDeviceIsACamera)
{
    FakeDeviceHttp http;
    http.replyText = "HTTP/1.0 200 OK\r\n\r\nOK";
    CannedEnvironment environment;
    DefaultJobValues values;
    values.targetType = 2;
    const std::vector<DeviceRecord> recorderFirst = {Device(3, 108, 100), kCamera};
    const auto plan = PlanDefault(recorderFirst, values, http, environment);
    ASSERT_TRUE(plan.work);
    EXPECT_EQ(Targets(*plan.work, recorderFirst, http), (std::vector<std::string>{"/systemsetup", "/develop"}));
}

}  // namespace
