/*
 * Tests for turning the simulator's JSON into a config. A text with a file-wide scenario, one
 * device and a generator block must parse into devices, scenario, packing and generate options,
 * with each field in its stored form. Bad inputs must fail with an error that names the offending
 * key or rule. The shipped example file must load from the examples directory.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "sim/core/sim_config.h"

#ifndef TAVRIN_SIM_EXAMPLES
// Without a build-supplied path, the example is looked up relative to the working directory.
#define TAVRIN_SIM_EXAMPLES "."
#endif

namespace {

TEST(SimConfig, ReadsDevicesScenarioAndGenerator)
{
    std::string error;
    // `recordsPerDatagram` is given under "scenario" but ends up in `config->packing`. The numeric
    // `modelCode` 362 is stored as the text "362", and `tailHex` "aabb" becomes the bytes AA BB.
    const auto config = ParseSimConfig(R"({
      "scenario": {"replyTo": "broadcast", "recordsPerDatagram": 4, "dropEvery": 3},
      "devices": [{
        "name": "Gate", "nameEncoding": "utf16", "mac": "02:77:00:00:00:09",
        "ipv4Address": "10.77.0.9", "subnetMask": "255.255.255.0", "gateway": "10.77.0.254",
        "httpPort": 81, "udpToolPort": 9010, "networkMode": "dhcp", "modelCode": 362,
        "extended": {"size": 106, "tailHex": "aabb"}, "extendedText": "x",
        "credentials": {"user": "admin", "password": "pw"},
        "scenario": {"replyTo": "unicast", "delayMs": 300, "malformed": "truncated"}
      }],
      "generate": {"count": 2, "namePattern": "N{n}", "template": {"firmwareVersion": "V1"}}
    })",
                                       error);
    ASSERT_TRUE(config) << error;
    ASSERT_EQ(config->devices.size(), 1u);
    const DeviceProfile& d = config->devices[0];
    EXPECT_EQ(d.nameEncoding, NameEncoding::Utf16Bom);
    EXPECT_EQ(d.networkMode, kReportedDhcp);
    EXPECT_EQ(d.modelCode, "362");
    ASSERT_TRUE(d.extended);
    EXPECT_EQ(d.extended->tail, (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(d.scenarioOverride.route, ReplyRoute::Unicast);
    EXPECT_EQ(d.scenarioOverride.malformed, Malformation::Truncated);
    EXPECT_EQ(config->scenario.route, ReplyRoute::Broadcast);
    EXPECT_EQ(config->packing.recordsPerDatagram, 4u);
    ASSERT_TRUE(config->generate);
    EXPECT_EQ(GenerateDevices(*config->generate)[1].firmwareVersion, "V1");

    // The device's own knobs win over the file's, which fill what the device leaves open.
    ReplyScenario resolved;
    config->scenario.ApplyTo(resolved);
    d.scenarioOverride.ApplyTo(resolved);
    EXPECT_EQ(resolved.route, ReplyRoute::Unicast);
    // The device sets no `dropEvery`, so the file's 3 survives, while the device's unicast route
    // replaces broadcast.
    EXPECT_EQ(resolved.dropEvery, 3u);
}

TEST(SimConfig, MistakesAreNamed)
{
    // Each JSON text must fail, and its error must contain the given fragment. Packing keys such
    // as `recordsPerDatagram` are refused inside a device's scenario.
    const struct {
        const char* json;
        const char* mentions;
    } cases[] = {
        {"{\"devices\": [{\"nmae\": \"x\"}]}", "unknown key \"nmae\""},
        {"{\"devices\": [{\"mac\": \"02:77:00\"}]}", "mac"},
        {"{\"devices\": [{\"ipv4Address\": \"10.77.0.300\"}]}", "ipv4Address"},
        {"{\"devices\": [{\"httpPort\": 70000}]}", "httpPort"},
        {"{\"devices\": [{\"extended\": {\"size\": 80}}]}", "72 or 106"},
        {"{\"scenario\": {\"dropProbability\": 2}}", "dropProbability"},
        {"{\"devices\": [{\"scenario\": {\"recordsPerDatagram\": 2}}]}", "recordsPerDatagram"},
        {"{\"devices\": [", "not valid JSON"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseSimConfig(c.json, error)) << c.json;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << c.json << " gave: " << error;
    }
}

TEST(SimConfig, ShippedExampleLoads)
{
    std::string error;
    // The example must also hold at least one device, not just parse.
    const auto config = LoadSimConfig(std::string(TAVRIN_SIM_EXAMPLES) + "/lab_cameras.json", error);
    ASSERT_TRUE(config) << error;
    EXPECT_FALSE(config->devices.empty());
}

}  // namespace
