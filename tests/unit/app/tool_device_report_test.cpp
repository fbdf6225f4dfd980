// The record the main window makes of a tool's device report, and whether it takes it.
#include <gtest/gtest.h>

#include "app/tool_device_report.h"
#include "discovery/scan_settings.h"
#include "discovery/store/device_row_text.h"

namespace {

ToolDeviceInfo Report()
{
    ToolDeviceInfo info;
    info.address = "10.77.0.2";
    info.httpPort = 8080;
    info.controlPort = 7108;
    info.name = "\xC2\xBC\xCF\xF1\xBB\xFA";  // "录像机" in GBK
    info.gateway = "10.77.0.254";
    info.subnetMask = "255.255.255.0";
    info.mac = {0x0a, 0x7a, 0x13, 0x50, 0x00, 0x01};
    info.firmwareVersion = 0x00A10203;
    return info;
}

TEST(ToolDeviceReport, MakesAToolRecordOfTheReport)
{
    // The address, gateway and mask come back through DottedText from the record's octet fields,
    // so the test checks a parse into bytes and back, not a copy of the text.
    const DeviceRecord r = RecordFromToolReport(Report());
    EXPECT_EQ(r.sourceKind, SourceKind::kTool);
    EXPECT_EQ(r.modelCode, kModelCodeRecorderFamily);
    EXPECT_EQ(r.ipVersion, kIpVersion4);
    EXPECT_EQ(DottedText(r.ipv4Address), "10.77.0.2");
    EXPECT_EQ(DottedText(r.gateway), "10.77.0.254");
    EXPECT_EQ(DottedText(r.subnetMask), "255.255.255.0");
    EXPECT_EQ(MacText(r.mac), "0a7a13500001");
    EXPECT_EQ(r.httpPort, 8080);
    EXPECT_EQ(r.httpPortAlt, 0);
    EXPECT_EQ(r.controlPort, 7108);
    // The report carries the name as raw bytes, and the record's name is compared as UTF-8 text,
    // so the record holds converted text and not the report's bytes.
    EXPECT_STREQ(r.name, "录像机");
    EXPECT_STREQ(r.firmwareVersion, "10.1.2.3");
    EXPECT_EQ(std::vector<uint8_t>(r.networkMode, r.networkMode + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(ToolDeviceReport, TakesTheRecorderFamilyOrAnyDeviceWithTheAdvancedOptionsAfterAScanStart)
{
    // One range of 65536 MACs starting at 0x0A7A13500000, so from 0a7a13500000 to 0a7a1350ffff.
    // The report's 0a7a13500001 is inside, and outside's 0a7a10000001 lies below the start.
    const std::vector<MacRange> family{{0x0A7A13500000ull, 65536}};
    ToolDeviceInfo outside = Report();
    outside.mac = {0x0a, 0x7a, 0x10, 0x00, 0x00, 0x01};
    struct Case {
        const char* name;
        const ToolDeviceInfo& report;
        uint32_t advanced;
        uint32_t flags;
        bool taken;
    };
    const ToolDeviceInfo inside = Report();
    // A report inside the family is taken with no options and no flags. Outside it, a report is
    // taken only with both a non-zero advanced value and the kAlwaysSet flag.
    const Case cases[] = {
        {"in the family's ranges", inside, 0, 0, true},
        {"outside, no advanced options", outside, 0, ScanFlag::kAlwaysSet, false},
        {"outside, advanced, a scan started", outside, 1, ScanFlag::kAlwaysSet, true},
        {"outside, advanced, no scan yet", outside, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AcceptToolReport(RecordFromToolReport(c.report), family, c.advanced, c.flags, {}), c.taken);
    }
}

// A forged answer to the search must not point a set-network job, with its login, at this
// computer or at everyone: whatever the MAC and the options, such a report gets no row.
TEST(ToolDeviceReport, RefusesAnAddressNoDeviceHasOrThisComputers)
{
    const std::vector<MacRange> family{{0x0A7A13500000ull, 65536}};
    const std::vector<Ipv4> own{{127, 0, 0, 1}, {10, 77, 0, 1}};
    // Covers loopback, the any-address, broadcast, multicast, an address listed in own, and text
    // that is no dotted address. Advanced options and a started scan are given, so only the
    // address can cause the refusal.
    for (const char* address : {"127.0.0.1", "0.0.0.0", "255.255.255.255", "224.0.0.1", "10.77.0.1", "not dotted"}) {
        SCOPED_TRACE(address);
        ToolDeviceInfo report = Report();
        report.address = address;
        EXPECT_FALSE(AcceptToolReport(RecordFromToolReport(report), family, 1, ScanFlag::kAlwaysSet, own));
    }
    EXPECT_TRUE(AcceptToolReport(RecordFromToolReport(Report()), family, 1, ScanFlag::kAlwaysSet, own));
}

}  // namespace
