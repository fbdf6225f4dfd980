#include <gtest/gtest.h>

#include "discovery/onvif/onvif_log_lines.h"
#include "discovery/onvif/onvif_record_step.h"
#include "support/onvif_fakes.h"

namespace {

class OnvifRecordStepTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        log = std::make_unique<DiscoveryLog>(PathOf(kOnvifLogName));
        ranges = *LoadMacRanges(TAVRIN_MAC_RANGES_FILE);
        settings.scanFlags = ScanFlag::kOnvif | ScanFlag::kAlwaysSet | ScanFlag::kArpLookup | ScanFlag::kSaveLog;
    }

    std::vector<DeviceRecord> Run(const std::vector<std::pair<std::string, OnvifDeviceEntry>>& entries)
    {
        std::vector<DeviceRecord> records;
        // running is read through a callback, so a test can clear it and see the step deliver
        // nothing.
        const OnvifRecordContext context{locals,
                                         arp,
                                         ranges,
                                         settings,
                                         *log,
                                         [this] { return running; },
                                         [this, &records](const DeviceRecord& r, const RecordOrigin& origin) {
                                             records.push_back(r);
                                             idConflicts.push_back(origin.idConflict);
                                         }};
        RecordsFromDeviceMap(entries, context);
        return records;
    }

    std::vector<LocalIpv4> locals = {{{10, 77, 0, 1}, {255, 255, 255, 0}}, {{192, 168, 5, 9}, {255, 255, 0, 0}}};
    FakeArp arp;
    MacRangeTables ranges;
    ScanSettings settings;
    std::unique_ptr<DiscoveryLog> log;
    bool running = true;
    std::vector<bool> idConflicts;  // of the records delivered
};

// Keys the entry by its first host in std::map order, which is text order, with a fixed id and the
// given name and host ports.
std::pair<std::string, OnvifDeviceEntry> Entry(const std::string& name, std::map<std::string, uint16_t> hosts)
{
    return {hosts.begin()->first, {"id", name, std::move(hosts)}};
}

}  // namespace

TEST_F(OnvifRecordStepTest, MakerDeviceBecomesAnOnvifRecord)
{
    arp.Set({10, 77, 0, 20}, kMakerMac);
    // The entry holds the name as sent, escape included. The record carries it decoded, and the
    // single host port fills both HTTP port fields.
    const auto records = Run({Entry("Lobby%20Cam", {{"10.77.0.20", 8080}})});
    ASSERT_EQ(records.size(), 1u);
    const DeviceRecord& r = records[0];
    EXPECT_EQ(r.ipVersion, kIpVersion4);
    EXPECT_EQ(std::vector<uint8_t>(r.ipv4Address, r.ipv4Address + 4), (std::vector<uint8_t>{10, 77, 0, 20}));
    EXPECT_EQ(MacAddress(std::to_array(r.mac)), kMakerMac);
    EXPECT_EQ(r.httpPort, 8080);
    EXPECT_EQ(r.httpPortAlt, 8080);
    EXPECT_EQ(r.sourceKind, SourceKind::kOnvif);
    EXPECT_EQ(r.modelCode, kModelCodeOtherOnvif);
    EXPECT_STREQ(r.name, "Lobby Cam");
    // A map entry gives no flags, network mode or firmware, so these stay zero or empty.
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(std::vector<uint8_t>(r.networkMode, r.networkMode + 4), std::vector<uint8_t>(4, 0));
    EXPECT_EQ(std::string(r.firmwareVersion), "");
}

TEST_F(OnvifRecordStepTest, ASharedIdGoesWithTheRecord)
{
    arp.Set({10, 77, 0, 20}, kMakerMac);
    arp.Set({10, 77, 0, 21}, kMakerMac);
    auto shared = Entry("Twin", {{"10.77.0.20", 80}});
    shared.second.idShared = true;
    Run({shared, Entry("Single", {{"10.77.0.21", 80}})});
    // The flags come back in entry order, one per record, and only the entry marked idShared
    // delivers a conflict.
    EXPECT_EQ(idConflicts, (std::vector<bool>{true, false}));
}

TEST_F(OnvifRecordStepTest, RecorderFamilyNamesAreGbk)
{
    arp.Set({10, 77, 0, 21}, kRecorderMac);
    const auto records = Run({Entry("\xc2\xbc\xcf\xf1", {{"10.77.0.21", 80}})});  // GBK for "录像"
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].modelCode, kModelCodeRecorderFamily);
    EXPECT_STREQ(records[0].name, "\xe5\xbd\x95\xe5\x83\x8f");
}

TEST_F(OnvifRecordStepTest, VendorCheckNeedsAdvancedOptionsForOtherVendors)
{
    arp.Set({10, 77, 0, 22}, kOtherVendorMac);
    const auto entries = std::vector{Entry("Other", {{"10.77.0.22", 80}})};
    // A MAC outside the maker's ranges passes only with advancedOptions set and kAlwaysSet still
    // in scanFlags; dropping either one blocks it.
    EXPECT_TRUE(Run(entries).empty());
    settings.advancedOptions = 1;
    EXPECT_EQ(Run(entries).size(), 1u);
    settings.scanFlags &= ~ScanFlag::kAlwaysSet;
    EXPECT_TRUE(Run(entries).empty());
}

TEST_F(OnvifRecordStepTest, OnlyTheFirstLocalIpv4HostCounts)
{
    arp.Set({192, 168, 7, 3}, kMakerMac);
    arp.Set({193, 1, 1, 1}, kMakerMac);
    arp.Set({192, 168, 7, 4}, kMakerMac);
    // Hosts walk in text order: 172.16.0.9 is foreign, 192.168.7.3 is the first in a local
    // subnet (the /16); 193.1.1.1 and the IPv6 host after it are never looked at.
    // Entries in key order, as the map gives them.
    const auto records =
        Run({// The first local host does not answer: the second is not tried.
             Entry("Mute", {{"10.77.0.31", 80}, {"192.168.7.4", 80}}),
             Entry("Cam", {{"[fe80::1]", 79}, {"172.16.0.9", 80}, {"192.168.7.3", 81}, {"193.1.1.1", 82}}),
             Entry("V6", {{"[fe80::2]", 80}})});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].httpPort, 81);
    EXPECT_EQ(arp.asked, (std::vector<Ipv4>{{10, 77, 0, 31}, {192, 168, 7, 3}}));
    // A log line is written for each host walked, foreign and IPv6 ones included, and none past
    // the first local IPv4 host. '[' sorts after the digits, so Cam's [fe80::1] comes last and is
    // never reached.
    EXPECT_EQ(ReadFile(log->path()), "on2_ip=10.77.0.31_port=80_name=Mute\n"
                                     "on2_ip=172.16.0.9_port=80_name=Cam\n"
                                     "on2_ip=192.168.7.3_port=81_name=Cam\n"
                                     "on2_ip=[fe80::2]_port=80_name=V6\n");
}

TEST_F(OnvifRecordStepTest, NoArpAnswerOrStoppedEngineGivesNoRecord)
{
    EXPECT_TRUE(Run({Entry("Gone", {{"10.77.0.40", 80}})}).empty());
    arp.Set({10, 77, 0, 40}, kMakerMac);
    running = false;
    // With an ARP answer now present, a stopped engine still yields nothing.
    EXPECT_TRUE(Run({Entry("Gone", {{"10.77.0.40", 80}})}).empty());
}

// A local subnet's network and broadcast addresses are in it, but no device has them: ARP for
// them is never asked.
TEST_F(OnvifRecordStepTest, ASubnetsBroadcastOrNetworkAddressIsNoDevice)
{
    arp.Set({10, 77, 0, 255}, kMakerMac);
    arp.Set({192, 168, 0, 0}, kMakerMac);
    arp.Set({192, 168, 255, 255}, kMakerMac);
    EXPECT_TRUE(Run({Entry("Bcast", {{"10.77.0.255", 80}}), Entry("Net", {{"192.168.0.0", 80}}),
                     Entry("Wide", {{"192.168.255.255", 80}})})
                    .empty());
    EXPECT_TRUE(arp.asked.empty());
}
