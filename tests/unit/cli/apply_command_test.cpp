#include "cli/apply_command.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>

#include "discovery/sq610/sq610_tag.h"
#include "discovery/store/record_json.h"
#include "support/fake_network.h"
#include "support/test_devices.h"

namespace {

std::string DeviceLines(const std::vector<DeviceRecord>& devices)
{
    std::string lines;
    for (const DeviceRecord& device : devices)
        lines += JsonLine(RecordToJson(device)) + "\n";
    return lines;
}

class ApplyCommandTest : public ::testing::Test {
protected:
    int Run(const std::string& input)
    {
        std::istringstream in(input);
        return RunApplyCommand(options, in, out, err, network, clock);
    }

    FakeClock clock;
    FakeNetwork network{clock};
    ApplyOptions options;
    std::ostringstream out;
    std::ostringstream err;
};

// The record's JSON form comes back whole, so a scanned device can be applied to.
TEST(RecordFromJson, ReadsBackWhatRecordToJsonWrote)
{
    DeviceRecord camera = TestCamera(SourceKind::kUdpReply, 107, kDhcpMode);
    camera.flags = RecordFlag::kValid;
    std::memcpy(camera.pppoeAccount, "user@isp", 8);
    camera.deviceKind = 107;
    std::string error;
    const auto back = RecordFromJson(JsonLine(RecordToJson(camera, true)), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(JsonLine(RecordToJson(*back, true)), JsonLine(RecordToJson(camera, true)));
    EXPECT_FALSE(RecordFromJson(R"({"mac":"000ffc0102ab"})", error));
    EXPECT_NE(error.find("flags"), std::string::npos);
}

TEST_F(ApplyCommandTest, EachDeviceGetsItsSetCommandAndAResultLine)
{
    network.interfaces = std::vector<Ipv4InterfaceAddress>{InterfaceAddress("lan0", {10, 77, 0, 100})};
    DeviceRecord second = TestCamera(SourceKind::kUdpReply, 107, kStaticMode);
    second.mac[5] = 0xAC;
    options.name = "Gate";
    EXPECT_EQ(Run(DeviceLines({TestCamera(SourceKind::kUdpReply, 107, kStaticMode), second})), 0) << err.str();
    const auto sent = network.Sent();
    ASSERT_EQ(sent.size(), 2u);
    for (const SentDatagram& datagram : sent) {
        const std::string bytes(datagram.bytes.begin(), datagram.bytes.end());
        EXPECT_NE(bytes.find(std::string{static_cast<char>(Sq610Tag::Name), 40} + "Gate"), std::string::npos);
    }
    EXPECT_EQ(out.str(), "{\"mac\":\"000ffc0102ab\",\"ipv4Address\":\"10.77.0.20\",\"result\":\"applied\"}\n"
                         "{\"mac\":\"000ffc0102ac\",\"ipv4Address\":\"10.77.0.20\",\"result\":\"applied\"}\n");
}

TEST_F(ApplyCommandTest, AFailedDeviceSaysWhyAndBadInputSendsNothing)
{
    network.interfaces = std::vector<Ipv4InterfaceAddress>{};  // no local address to send from
    EXPECT_EQ(Run(DeviceLines({TestCamera(SourceKind::kUdpReply, 107, kStaticMode)})), 1);
    EXPECT_NE(out.str().find("\"result\":\"failed\",\"reason\":\"No network socket could be opened"), std::string::npos)
        << out.str();

    network.interfaces = std::vector<Ipv4InterfaceAddress>{InterfaceAddress("lan0", {10, 77, 0, 100})};
    EXPECT_EQ(Run("{\"mac\":1}\n"), 2);
    options.ipv4Address = "10.77.0.300";
    EXPECT_EQ(Run(DeviceLines({TestCamera(SourceKind::kUdpReply, 107, kStaticMode)})), 2);
    EXPECT_TRUE(network.Sent().empty());
}

// A line marked as heard on two interfaces (scan --json's interfaceConflict) gets nothing
// until --interface names one; then its command goes out there only.
TEST_F(ApplyCommandTest, ADeviceHeardOnTwoInterfacesIsRefusedUntilOneIsNamed)
{
    network.interfaces = std::vector<Ipv4InterfaceAddress>{InterfaceAddress("lan0", {10, 77, 0, 100}),
                                                           InterfaceAddress("lan1", {10, 78, 0, 100})};
    DeviceEntryInfo info;
    info.origin.heardOn = HeardOn{{10, 77, 0, 100}, "lan0"};
    info.alsoHeardOn = {HeardOn{{10, 78, 0, 100}, "lan1"}};
    const std::string line = JsonLine(EntryToJson(TestCamera(SourceKind::kUdpReply, 107, kStaticMode), info, false));
    options.name = "Gate";
    EXPECT_EQ(Run(line + "\n"), 1);
    EXPECT_TRUE(network.Sent().empty());
    EXPECT_NE(out.str().find("lan0 (10.77.0.100), lan1 (10.78.0.100)"), std::string::npos) << out.str();

    options.interfaces = {"lan1"};
    EXPECT_EQ(Run(line + "\n"), 0) << out.str();
    const auto sent = network.Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].from, (Ipv4{10, 78, 0, 100}));
}

}  // namespace
