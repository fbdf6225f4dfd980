// The job an Apply hands the maintenance tool for a device it reported.
#include <gtest/gtest.h>

#include "features/apply_tool_job.h"
#include "support/test_devices.h"

namespace {

// Base panel values. An empty subnet mask is kept here so the first test shows that a blank field
// yields all-zero octets rather than an error.
PanelInputs Inputs()
{
    PanelInputs inputs;
    inputs.name = u"Lobby NVR";
    inputs.address = u"10.77.0.30";
    inputs.subnetMask = u"";
    inputs.gateway = u"10.77.0.254";
    inputs.httpPort = u"8080";
    inputs.userName = u"admin";
    inputs.password = u"Kite5678";
    return inputs;
}

TEST(ApplyToolJob, TakesTheDeviceFromTheRecordAndTheChangesFromThePanel)
{
    DeviceRecord record = TestCamera(SourceKind::kTool, kModelCodeRecorderFamily, kStaticMode);
    record.controlPort = 7108;
    const ToolJob job = ApplyToolJob(record, Inputs());
    EXPECT_EQ(job.deviceAddress, (Ipv4Octets{10, 77, 0, 20}));
    EXPECT_EQ(job.controlPort, 7108);
    EXPECT_EQ(job.mac, (MacBytes{0x00, 0x0F, 0xFC, 0x01, 0x02, 0xAB}));
    EXPECT_EQ(job.deviceName, "Lobby");
    EXPECT_EQ(job.userName, "admin");
    EXPECT_EQ(job.password, "Kite5678");
    EXPECT_EQ(job.newAddress, (Ipv4Octets{10, 77, 0, 30}));
    EXPECT_EQ(job.newSubnetMask, Ipv4Octets{}) << "an empty field leaves the mask as it is";
    EXPECT_EQ(job.newGateway, (Ipv4Octets{10, 77, 0, 254}));
    EXPECT_EQ(job.newHttpPort, 8080);
    EXPECT_EQ(job.newDeviceName, "Lobby NVR");
}

// Each oversized or malformed input is pushed past its limit to show that the job clips or zeroes
// it instead of failing.
TEST(ApplyToolJob, TextsAreCutToTheirFieldsInTheirCodePages)
{
    DeviceRecord record = TestCamera(SourceKind::kTool, kModelCodeRecorderFamily, kStaticMode);
    std::memset(record.name, 0, sizeof record.name);
    // The name buffer is cleared first so the 33 'n' bytes are its only content; a name that long
    // leaves deviceName empty.
    std::memcpy(record.name, std::string(33, 'n').data(), 33);  // 33 characters: no name sent
    PanelInputs inputs = Inputs();
    // Twenty two-byte characters give 40 bytes. The 30-byte limit keeps 15 whole characters and
    // never splits one.
    inputs.name = std::u16string(20, u'\u4e2d');  // 40 bytes in GBK
    inputs.password = std::u16string(40, u'p');
    // 70000 does not fit in a 16-bit port, so newHttpPort becomes 0; the three-part address
    // likewise gives zero octets.
    inputs.httpPort = u"70000";
    inputs.address = u"10.77.0";
    const ToolJob job = ApplyToolJob(record, inputs);
    EXPECT_EQ(job.deviceName, "");
    EXPECT_EQ(job.newDeviceName.size(), 30u) << "fifteen whole characters";
    EXPECT_EQ(job.newDeviceName.substr(0, 2), "\xD6\xD0");
    EXPECT_EQ(job.password, std::string(31, 'p'));
    EXPECT_EQ(job.newHttpPort, 0);
    EXPECT_EQ(job.newAddress, Ipv4Octets{});
}

// Only a status of 0 counts as success; any other value, such as 200, reads as failure.
TEST(ApplyToolJob, ResultReadsAsSuccessOnlyWithStatusZero)
{
    EXPECT_TRUE(ApplyToolResultSucceeded({{}, 0}));
    EXPECT_FALSE(ApplyToolResultSucceeded({{}, 200}));
}

}  // namespace
