/*
 * Tests turning one ONVIF probe match into a device record. ParseDeepMatchAddress takes a host and
 * port from the XAddrs list. DeepScopeName pulls out and percent-decodes the name scope.
 * RecordFromDeepMatch combines these with an ARP answer, the MAC range tables and the scan
 * settings, and writes an on1_ip line to the discovery log. As VendorCheck shows, it writes that
 * line even for matches it then refuses. The fixture gives each TEST_F a fresh log in a temporary
 * folder, the shipped range file and flags for ONVIF, ARP lookup and log saving.
 */
#include <gtest/gtest.h>

#include "discovery/onvif/deep_match_record.h"
#include "discovery/onvif/onvif_log_lines.h"
#include "support/onvif_fakes.h"

TEST(DeepMatchRecord, Addresses)
{
    struct Case {
        const char* xaddrs;
        bool found;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {
        {"http://10.77.0.5/onvif/device_service", true, "10.77.0.5", 80},
        {"HTTPS://10.77.0.5:8443/ONVIF/device_service", true, "10.77.0.5", 8443},
        {"rtsp://10.77.0.5/onvif-media", true, "10.77.0.5", 554},
        {"https://10.77.0.6/x http://10.77.0.5:81/onvif/device_service", true, "10.77.0.5", 81},  // http first
        {"http://admin:pw@10.77.0.7:82/onvif/device_service", true, "10.77.0.7", 82},
        {"http://10.77.0.5/device_service", false, "", 0},  // no "onvif" in the path
        {"http:///onvif/device_service", false, "", 0},     // no host
        {"ftp://10.77.0.5/onvif", false, "", 0},
        {"http://10.77.0.5", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto address = ParseDeepMatchAddress(c.xaddrs);
        ASSERT_EQ(address.has_value(), c.found) << c.xaddrs;
        if (!c.found)
            continue;
        EXPECT_EQ(address->host, c.host) << c.xaddrs;
        EXPECT_EQ(address->port, c.port) << c.xaddrs;
    }
}

TEST(DeepMatchRecord, ScopeNames)
{
    struct Case {
        const char* scopes;
        const char* name;
    };
    // The name scope is found without regard to case among space-separated scopes and then
    // percent-decoded. "%%" gives one '%', while "%zz" stays as written. The name stops at CR/LF
    // and at the marker in the sixth case. '&' ends it only when a '?' comes before the scope. A
    // 40-character name is cut to 38.
    const Case cases[] = {
        {"onvif://www.onvif.org/type/video onvif://www.onvif.org/name/Gate onvif://www.onvif.org/hardware/X", "Gate"},
        {"ONVIF://www.onvif.org/Name/Lobby%20Cam", "Lobby Cam"},
        {"onvif://www.onvif.org/name/100%%", "100%"},
        {"onvif://www.onvif.org/name/A%zzB", "A%zzB"},
        {"onvif://www.onvif.org/name/Gate\r\nnext", "Gate"},
        {"onvif://www.onvif.org/name/Gate&[E_N!D^}tail", "Gate"},
        {"x?onvif://www.onvif.org/name/Gate&y=1", "Gate"},  // a query's next '&' ends it
        {"onvif://www.onvif.org/name/Gate&y=1", "Gate&y=1"},
        {"onvif://www.onvif.org/name/0123456789012345678901234567890123456789",
         "01234567890123456789012345678901234567"},
        {"onvif://www.onvif.org/location/x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeepScopeName(c.scopes), c.name) << c.scopes;
}

namespace {

class DeepRecordTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The log lives in this test's temporary folder, so ReadFile sees only the lines this test
        // wrote.
        log = std::make_unique<DiscoveryLog>(PathOf(kOnvifLogName));
        // The dereference needs the shipped file to load, because LoadMacRanges returns an empty
        // optional for a missing file.
        ranges = *LoadMacRanges(TAVRIN_MAC_RANGES_FILE);
        settings.scanFlags = ScanFlag::kOnvif | ScanFlag::kAlwaysSet | ScanFlag::kArpLookup | ScanFlag::kSaveLog;
    }
    // Each call builds a match with the same message id and passes the fixture's fake ARP, tables,
    // settings and log.
    std::optional<DeviceRecord> Record(const std::string& xaddrs, const char* scopes)
    {
        return RecordFromDeepMatch(MakeProbeMatchEntry(xaddrs.c_str(), scopes, "urn:uuid:1"),
                                   DeepRecordContext{arp, ranges, settings, *log});
    }

    FakeArp arp;
    MacRangeTables ranges;
    ScanSettings settings;
    std::unique_ptr<DiscoveryLog> log;
};

}  // namespace

TEST_F(DeepRecordTest, MakerMatchIsListedWithItsNameAsSent)
{
    // The MAC lies in a maker range, so the match is listed as kModelCodeOtherOnvif. The port
    // comes from the address, and "%41" decodes so the name reads "GateA".
    arp.Set({10, 77, 0, 5}, kMakerMac);
    const auto record = Record("http://10.77.0.5:8000/onvif/device_service", "onvif://www.onvif.org/name/Gate%41");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->modelCode, kModelCodeOtherOnvif);
    EXPECT_STREQ(record->name, "GateA");
    EXPECT_EQ(record->httpPort, 8000);
    EXPECT_EQ(record->sourceKind, SourceKind::kOnvif);
    EXPECT_EQ(ReadFile(log->path()), "on1_ip=10.77.0.5_port=8000_name=GateA\n");
}

TEST_F(DeepRecordTest, VendorCheck)
{
    // Without advanced options, both a MAC outside the maker ranges and a missing ARP answer
    // refuse the record. With advancedOptions 3 both are listed, the unanswered one with an
    // all-zero MAC. All four calls add a log line.
    arp.Set({10, 77, 0, 6}, kOtherVendorMac);
    EXPECT_FALSE(Record("http://10.77.0.6/onvif/device_service", ""));
    EXPECT_FALSE(Record("http://10.77.0.7/onvif/device_service", ""));  // no ARP answer
    settings.advancedOptions = 3;
    EXPECT_TRUE(Record("http://10.77.0.6/onvif/device_service", ""));
    const auto noArp = Record("http://10.77.0.7/onvif/device_service", "");
    ASSERT_TRUE(noArp);  // listed with the advanced options, without a MAC
    EXPECT_EQ(MacAddress(std::to_array(noArp->mac)), MacAddress{});
    EXPECT_EQ(ReadFile(log->path()), "on1_ip=10.77.0.6_port=80_name=\non1_ip=10.77.0.7_port=80_name=\n"
                                     "on1_ip=10.77.0.6_port=80_name=\non1_ip=10.77.0.7_port=80_name=\n");
}

// A match may name any host; one that is no device address is refused even with the advanced
// options (a name once became a row at 255.255.255.255).
TEST_F(DeepRecordTest, HostsThatAreNoDeviceAddressAreRefused)
{
    // The advanced options rule out a vendor refusal, so each refusal here comes from the host
    // itself: a name, loopback, multicast, broadcast, a .255 address or 0.0.0.0.
    settings.advancedOptions = 3;
    for (const char* host : {"camera.local", "127.0.0.1", "224.0.0.1", "255.255.255.255", "10.77.0.255", "0.0.0.0"})
        EXPECT_FALSE(Record(std::string("http://") + host + ":8080/onvif/device_service", "")) << host;
}

TEST_F(DeepRecordTest, ArpOnlyWithItsFlag)
{
    arp.Set({10, 77, 0, 5}, kMakerMac);
    // With kArpLookup cleared no ARP query is made, so even a maker MAC goes unseen and the record
    // is refused.
    settings.scanFlags &= ~ScanFlag::kArpLookup;
    EXPECT_FALSE(Record("http://10.77.0.5/onvif/device_service", ""));
    EXPECT_TRUE(arp.asked.empty());
}

TEST_F(DeepRecordTest, RecorderFamilyNameIsGbk)
{
    arp.Set({10, 77, 0, 8}, kRecorderMac);
    // A MAC in the recorder family ranges selects kModelCodeRecorderFamily, and the
    // percent-decoded name bytes are converted from GBK to UTF-8.
    const auto record = Record("http://10.77.0.8/onvif/device_service", "onvif://www.onvif.org/name/%C2%BC%CF%F1");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->modelCode, kModelCodeRecorderFamily);
    EXPECT_STREQ(record->name, "\xe5\xbd\x95\xe5\x83\x8f");
}

TEST(DeepMatchRecord, EntryTextsAreCut)
{
    const std::string longText(5000, 'x');
    // xaddrs and messageId are cut to their maxima, and a null scopes pointer becomes an empty
    // string.
    const ProbeMatchEntry entry = MakeProbeMatchEntry(longText.c_str(), nullptr, longText.c_str());
    EXPECT_EQ(entry.xaddrs.size(), kProbeMatchEntryTextMax);
    EXPECT_EQ(entry.scopes, "");
    EXPECT_EQ(entry.messageId.size(), kProbeMatchEntryIdMax);
}
