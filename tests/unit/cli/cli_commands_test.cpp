#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "cli/decode_command.h"
#include "cli/scan_command.h"
#include "cli/set_command_command.h"
#include "comm/byte_input.h"
#include "discovery/discovery_log.h"
#include "discovery/onvif/onvif_log_lines.h"
#include "discovery/store/record_json.h"

namespace {

TEST(CliInput, ParsesMacsInTheirUsualForms)
{
    const struct {
        std::string text;
        bool ok;
    } cases[] = {{"000ffc123456", true},       {"00:0F:FC:12:34:56", true},  {"00-0f-fc-12-34-56", true},
                 {"00:0f-fc:12:34:56", false}, {"00:0f:fc:12:34", false},    {"000ffc12345", false},
                 {"000ffc1234567", false},     {"00:0f:fc:12:34:5g", false}, {"", false},
                 {"0:00f:fc:12:34:56", false}};
    for (const auto& c : cases) {
        uint8_t mac[6] = {};
        EXPECT_EQ(ParseMac(c.text, mac), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(HexLower(mac, 6), "000ffc123456") << c.text;
        }
    }
}

TEST(CliInput, HexTextAllowsSeparatorsOnlyBetweenBytes)
{
    std::string error;
    EXPECT_EQ(ParseHexBytes("53 51\n36:31-30", error), (std::vector<uint8_t>{0x53, 0x51, 0x36, 0x31, 0x30}));
    EXPECT_FALSE(ParseHexBytes("5 3", error));
    EXPECT_FALSE(ParseHexBytes("535", error));
    EXPECT_FALSE(ParseHexBytes("53zz", error));
    EXPECT_FALSE(error.empty());
}

TEST(CliSetCommand, RejectsMalformedChangesWithAReason)
{
    auto with = [](auto change) {
        SetCommandRequest r;
        change(r);
        return r;
    };
    const struct {
        const char* what;
        SetCommandRequest request;
    } cases[] = {
        {"address with a 300", with([](auto& r) { r.ipv4Address = "192.168.1.300"; })},
        {"address with three parts", with([](auto& r) { r.ipv4Address = "10.0.1"; })},
        {"mask that is a word", with([](auto& r) { r.subnetMask = "mask"; })},
        {"gateway with a space", with([](auto& r) { r.gateway = "10.0.0.1 "; })},
        {"port 0", with([](auto& r) { r.httpPort = 0; })},
        {"port 65536", with([](auto& r) { r.udpToolPort = 65536; })},
        {"new MAC too short", with([](auto& r) { r.newMac = "0011"; })},
        {"unknown mode", with([](auto& r) { r.mode = "bootp"; })},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ChangesFromRequest(c.request, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }

    std::string error;
    const auto changes = ChangesFromRequest(with([](auto& r) {
                                                r.ipv4Address = "10.0.0.9";
                                                r.httpPort = 65535;
                                                r.name = "Caf\xC3\xA9";
                                                r.mode = "pppoe";
                                            }),
                                            error);
    ASSERT_TRUE(changes) << error;
    EXPECT_EQ(*changes->ipv4Address, (std::array<uint8_t, 4>{10, 0, 0, 9}));
    EXPECT_EQ(*changes->httpPort, 65535);
    EXPECT_EQ(*changes->name, u"Caf\u00e9");
    EXPECT_EQ(changes->mode, AddressingMode::Pppoe);
    EXPECT_FALSE(changes->gateway);
}

TEST(CliSetCommand, TakesTheTargetFromADecodedLine)
{
    std::string error;
    const auto target = TargetFromJson(R"({"flags":67,"mac":"000ffcabcdef","modelCode":56,"name":"x"})", error);
    ASSERT_TRUE(target) << error;
    EXPECT_EQ(target->flags, 67u);
    EXPECT_EQ(target->modelCode, 56);
    EXPECT_EQ(HexLower(target->mac, 6), "000ffcabcdef");

    for (const char* bad :
         {"", "[1]", R"({"flags":1,"modelCode":1})", R"({"flags":-1,"mac":"000ffcabcdef","modelCode":1})",
          R"({"flags":1,"mac":"000ffcabcdef","modelCode":70000})", R"({"flags":1,"mac":"zz","modelCode":1})"}) {
        EXPECT_FALSE(TargetFromJson(bad, error)) << bad;
    }
}

TEST(CliDecode, ReportsDroppedRecordsAndReplacesInvalidUtf8)
{
    const std::string dropped = std::string("SQ610\x11\x04\xF0\x01\x01\x01", 11);
    const std::string badUtf8 = std::string("SQ610\x11\x04\x0A\x00\x00\x02\x40\x03\xC3\x28\x41", 16);
    std::ostringstream out;
    PrintDecodedDatagram(dropped + badUtf8, true, out);
    std::istringstream lines(out.str());
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first, R"({"dropped":0,"reason":"unusable IPv4 address 240.1.1.1"})");
    EXPECT_NE(second.find("\"name\":\"\xEF\xBF\xBD(A\""), std::string::npos) << second;
}

// A device name with terminal sequences reaches the table, CSV and the log as visible escapes,
// and JSON escapes it as JSON does.
TEST(CliScanOutput, ControlCharactersInNamesAreNeverPrintedRaw)
{
    DeviceRecord record{};
    record.sourceKind = SourceKind::kUdpReply;
    record.ipv4Address[0] = 10;
    record.ipv4Address[3] = 5;
    std::strcpy(record.name, "\x1b]0;owned\x07"
                             "Cam");
    const DeviceEntryInfo info{};
    const std::vector<ScannedDevice> devices{{record, info}};
    for (const ScanOutput form : {ScanOutput::Table, ScanOutput::Csv}) {
        std::ostringstream out;
        PrintDevices(devices, form, false, out);
        EXPECT_EQ(out.str().find_first_of("\x1b\x07"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("\\x1b]0;owned\\x07Cam"), std::string::npos) << out.str();
    }
    std::ostringstream json;
    PrintDevices(devices, ScanOutput::Json, false, json);
    EXPECT_NE(json.str().find(R"("name":"\u001b]0;owned\u0007Cam")"), std::string::npos) << json.str();
    EXPECT_EQ(UdpLogLine(record), "udp_ip=10.0.0.5_port=0_name=\\x1b]0;owned\\x07Cam\n");
    EXPECT_EQ(OnvifMapLogLine("10.0.0.5", 80, "a\r\nb"), "on2_ip=10.0.0.5_port=80_name=a\\x0d\\x0ab\n");
}

}  // namespace
