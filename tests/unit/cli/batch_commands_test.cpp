// tavrin-cli's batch jobs: what they refuse before anything is sent.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/clock_switch_commands.h"
#include "cli/default_command.h"
#include "cli/zeph_commands.h"
#include "discovery/store/record_json.h"
#include "support/data_folder_fixture.h"
#include "support/fake_device_http.h"
#include "support/test_clocks.h"
#include "support/test_devices.h"

namespace {

std::string DeviceLines(const std::vector<DeviceRecord>& devices)
{
    std::string lines;
    for (const DeviceRecord& device : devices)
        lines += JsonLine(RecordToJson(device)) + "\n";
    return lines;
}

DeviceRecord Device(uint8_t last, uint32_t kind, uint16_t model)
{
    DeviceRecord device = TestCamera(SourceKind::kUdpReply, model, nullptr);
    device.flags = RecordFlag::kValid;
    device.ipv4Address[3] = last;
    device.mac[5] = last;
    device.deviceKind = kind;
    return device;
}

class NoTool final : public ToolLink {
public:
    bool ToolProgramExists() override { return false; }
    bool ToolWindowExists() override { return false; }
    bool StartTool(const std::u16string&) override { return false; }
    bool SendToTool(uint32_t, std::span<const uint8_t>, const std::u16string&) override { return false; }
    Clock& clock() override { return FastClock(); }
};

class BatchCommandTest : public DataFolderTest {
protected:
    int Run(const std::vector<DeviceRecord>& devices)
    {
        options.batch.user = "admin";
        options.batch.password.value = "Kite5678";
        std::istringstream in(DeviceLines(devices));
        return RunDefaultCommand(options, in, out, err, http, tool, FastClock());
    }

    DefaultCommandOptions options;
    FakeDeviceHttp http;
    NoTool tool;
    std::ostringstream out;
    std::ostringstream err;
};

const DeviceRecord kCamera = Device(20, 107, 100);
const DeviceRecord kFamily = Device(21, 10001, kModelCodeRecorderFamily);

// A recorder-family device after a camera needs the answer as much as one in first place.
TEST_F(BatchCommandTest, TheKeepNetworkAnswerIsRequiredWheneverTheListHoldsTheRecorderFamily)
{
    EXPECT_EQ(Run({kCamera, kFamily}), 2);
    EXPECT_NE(err.str().find("--keep-network"), std::string::npos) << err.str();
    EXPECT_TRUE(http.Requests().empty());
    EXPECT_EQ(out.str(), "");

    options.keepNetwork = "yes";
    http.replyText = "HTTP/1.0 200 OK\r\n\r\nOK";
    EXPECT_EQ(Run({kCamera, kFamily}), 0) << err.str();
    const auto noted = http.Requests();
    ASSERT_EQ(noted.size(), 2u);
    EXPECT_TRUE(noted[1].request.target.starts_with("/cgi-bin/factorydefault_cgi?")) << noted[1].request.target;
}

// Values that would change the document are refused with nothing sent.
TEST_F(BatchCommandTest, ZephValuesThatAreNoAddressesSendNothing)
{
    ZephIpOptions zeph;
    zeph.batch.user = "admin";
    zeph.batch.password.value = "Kite5678";
    zeph.startAddress = "abc.7";
    zeph.mask = "255.255.255.0\" Evil=\"1";
    zeph.gateway = "10.77.0.1";
    zeph.dns = "8.8.8.8\"/><PPPoE Enable=\"True";
    std::istringstream in(DeviceLines({Device(20, 9992, 9992)}));
    EXPECT_EQ(RunZephIpCommand(zeph, in, out, err, http, FastClock()), 2);
    EXPECT_NE(err.str().find("tavrin-cli zeph-ip: the start address"), std::string::npos) << err.str();
    EXPECT_TRUE(http.Requests().empty());
    EXPECT_EQ(out.str(), "");
}

// A device the job sends nothing to is "skipped" with its reason, counted apart from the
// successes, and no failure.
TEST_F(BatchCommandTest, DevicesGivenNothingAreSkippedNotSucceeded)
{
    BatchCommandOptions batch;
    batch.user = "admin";
    batch.password.value = "Kite5678";
    http.replyText = "HTTP/1.1 200 OK\r\n\r\nOK";
    std::istringstream in(DeviceLines({kFamily, kCamera}));
    EXPECT_EQ(RunOsdCommand(batch, true, in, out, err, http, FastClock()), 0);
    EXPECT_EQ(http.Requests().size(), 1u);
    std::istringstream lines(out.str());
    std::map<std::string, std::string> byResult;
    for (std::string line; std::getline(lines, line);) {
        const auto json = nlohmann::json::parse(line);
        byResult[json.at("result")] = line;
    }
    ASSERT_EQ(byResult.size(), 2u) << out.str();
    ASSERT_EQ(byResult.count("skipped"), 1u) << out.str();
    EXPECT_NE(byResult["skipped"].find("\"reason\":"), std::string::npos);
    EXPECT_EQ(byResult.count("success"), 1u) << out.str();
    EXPECT_NE(err.str().find("1 of 2 devices succeeded, 1 skipped, 0 failed\n"), std::string::npos) << err.str();

    BatchSummary summary;
    summary.total = 14;
    summary.succeeded = 13;
    summary.failed = 1;
    EXPECT_EQ(BatchSummaryLine(summary), "13 of 14 devices succeeded, 1 failed");
}

}  // namespace
