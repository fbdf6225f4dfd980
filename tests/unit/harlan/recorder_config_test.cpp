// The simulator's "recorder" block: defaults, the scenario knobs and the refusals.
#include <gtest/gtest.h>

#include "sim/core/sim_config.h"

namespace {

// Wraps a recorder block in a one-device config with a fixed MAC, so each test writes only the
// block; ParseSimConfig fills error when it refuses.
std::optional<SimConfig> Parse(const std::string& recorder, std::string& error)
{
    return ParseSimConfig(R"({"devices":[{"mac":"0a7a13500001","recorder":)" + recorder + "}]}", error);
}

TEST(RecorderConfig, ReadsTheBlockWithItsDefaults)
{
    std::string error;
    const auto config = Parse(R"({"account":{"user":"admin","password":"Kite5678"},"firmwareVersion":"0x01020304",
                                  "otherMac":"0a:7a:13:50:00:99","otherMacReads":2,
                                  "upgrade":{"behaviour":"silent","stopAtPercent":100}})",
                              error);
    ASSERT_TRUE(config) << error;
    // The at(0) and the dereference rest on the ASSERT above; the block gives no controlPort, so
    // the default must show through.
    const RecorderProfile& r = *config->devices.at(0).recorder;
    EXPECT_EQ(r.controlPort, kDefaultControlPort);
    EXPECT_EQ(r.firmwareVersion, 0x01020304u);
    EXPECT_EQ(r.otherMacReads, 2u);
    EXPECT_EQ(r.upgrade.behaviour, UpgradeBehaviour::Silent);
    EXPECT_EQ(r.upgrade.stopAtPercent, 100u);
    EXPECT_FALSE(r.answersSq610);
}

TEST(RecorderConfig, RefusesWhatWouldPassSilently)
{
    // Each block is refused for a different reason: an empty block without the account every other
    // case carries, an unknown upgrade behaviour, port zero, and a misspelt key that must not be
    // skipped over.
    for (const char* block : {R"({})", R"({"account":{"user":"admin","password":"x"},"upgrade":{"behaviour":"slow"}})",
                              R"({"account":{"user":"admin","password":"x"},"controlPort":0})",
                              R"({"account":{"user":"admin","password":"x"},"pasword":"x"})"}) {
        SCOPED_TRACE(block);
        std::string error;
        EXPECT_FALSE(Parse(block, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
