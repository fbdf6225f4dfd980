/*
 * Tests how a DeviceRecord fills the detail panel. FillPanel returns a map from control id to
 * optional enabled, checked and text values, with labels taken from a TextLookup. The fixture
 * reads that map back, where nullopt means FillPanel set nothing. The tests show the source kind,
 * the addressing mode, the model code and the IP version together deciding what is shown and what
 * can be edited. AddressingModeEnabling gives the follow-up enabling for the address and PPPoE
 * fields when a radio is checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "features/detail_panel.h"
#include "features/panel_ids.h"
#include "support/test_devices.h"

namespace {

using namespace PanelId;

// Passes through to TestCamera. A null mode4 is used for the ONVIF device.
DeviceRecord Device(uint16_t sourceKind, uint16_t modelCode, const uint8_t* mode4)
{
    return TestCamera(sourceKind, modelCode, mode4);
}

// A lookup that ignores section and key and returns the English default, so expected texts can be
// written in English.
std::u16string English(std::string_view, std::string_view, std::u16string_view englishDefault)
{
    return std::u16string(englishDefault);
}

// Each Fill replaces the previous changes, so one test can fill several records in turn.
class PanelTest : public ::testing::Test {
protected:
    void Fill(const DeviceRecord& record) { changes = FillPanel(record, English); }

    // A control missing from the map and a control whose flag was left unset both read as nullopt.
    std::optional<bool> Enabled(int id) const
    {
        const auto found = changes.find(id);
        return found == changes.end() ? std::nullopt : found->second.enabled;
    }
    std::optional<bool> Checked(int id) const
    {
        const auto found = changes.find(id);
        return found == changes.end() ? std::nullopt : found->second.checked;
    }
    std::optional<std::u16string> Text(int id) const
    {
        const auto found = changes.find(id);
        return found == changes.end() ? std::nullopt : found->second.text;
    }
    // Compares against an optional, so a control that was never touched fails the check instead of
    // passing as false.
    void ExpectEnabled(std::initializer_list<int> ids, bool enabled) const
    {
        for (int id : ids)
            EXPECT_EQ(Enabled(id), enabled) << "control " << id;
    }

    PanelChanges changes;
};

// An ONVIF-found device has its ONVIF radio checked and every control disabled. Mask and gateway
// show a single space, not empty text.
TEST_F(PanelTest, DeviceFoundByOnvifIsShownReadOnly)
{
    Fill(Device(SourceKind::kOnvif, 10001, nullptr));
    EXPECT_EQ(Text(kAddress), u"10.77.0.20");
    EXPECT_EQ(Text(kSubnetMask), u" ");
    EXPECT_EQ(Text(kGateway), u" ");
    EXPECT_EQ(Checked(kOnvif), true);
    for (int radio : {kStatic, kDhcp, kPppoe})
        EXPECT_EQ(Checked(radio), false) << radio;
    ExpectEnabled({kStatic, kDhcp, kPppoe, kOnvif}, false);
    ExpectEnabled({kName, kAddress, kSubnetMask, kGateway, kHttpPort, kUdpToolPort}, false);
    ExpectEnabled({kApply, kFirmwareUpdate, kBatchIp, kSetAsDefault, kTimeAdjust}, false);
    ExpectEnabled({kModelCode, kMac, kOnvifButton, kSddp}, false);
    EXPECT_EQ(Text(kPppoeAccount), u"");
    EXPECT_EQ(Text(kInfoText), u"IP Assignment: ONVIF\nVersion: 2.0.1\n");
}

TEST_F(PanelTest, DhcpCameraShowsItsSettingsWithTheAddressesLocked)
{
    DeviceRecord record = Device(SourceKind::kUdpReply, 100, kDhcpMode);
    // 39 name bytes are written; the panel shows only the first 38.
    std::memset(record.name, 'n', 39);  // one more than the field shows
    Fill(record);
    EXPECT_EQ(Text(kName), std::u16string(38, u'n'));
    EXPECT_EQ(Text(kSubnetMask), u"255.255.255.0");
    EXPECT_EQ(Text(kGateway), u"10.77.0.1");
    EXPECT_EQ(Text(kHttpPort), u"80");
    EXPECT_EQ(Text(kUdpToolPort), u"4001");
    EXPECT_EQ(Text(kModelCode), u"100");
    // The MAC is shown as twelve lowercase hex digits with no separators.
    EXPECT_EQ(Text(kMac), u"000ffc0102ab");
    EXPECT_EQ(Checked(kDhcp), true);
    EXPECT_EQ(Checked(kStatic), false);
    EXPECT_EQ(Checked(kPppoe), false);
    EXPECT_EQ(Checked(kOnvif), false);
    ExpectEnabled({kStatic, kDhcp, kPppoe}, true);
    ExpectEnabled({kOnvif}, false);
    ExpectEnabled({kName, kHttpPort, kUdpToolPort, kApply}, true);
    // In DHCP mode the address fields and PPPoE fields stay disabled while name, ports and Apply
    // remain editable.
    ExpectEnabled({kAddress, kSubnetMask, kGateway, kPppoeAccount, kPppoePassword}, false);
    ExpectEnabled({kFirmwareUpdate, kBatchIp, kSetAsDefault, kTimeAdjust, kOnvifButton, kSddp}, true);
    EXPECT_EQ(Text(kInfoText), u"IP Assignment: DHCP\nVersion: 2.0.1\n");
}

// The account bytes are read in the system code page, so byte E9 appears as the character é.
TEST_F(PanelTest, PppoeDeviceShowsItsAccountFromTheSystemCodePage)
{
    DeviceRecord record = Device(SourceKind::kUdpReply, 100, kPppoeMode);
    std::memcpy(record.pppoeAccount, "caf\xE9@isp", 8);
    std::memcpy(record.pppoePassword, "s3cret", 6);
    Fill(record);
    EXPECT_EQ(Checked(kPppoe), true);
    EXPECT_EQ(Text(kPppoeAccount), u"caf\u00e9@isp");
    EXPECT_EQ(Text(kPppoePassword), u"s3cret");
    ExpectEnabled({kPppoeAccount, kPppoePassword}, true);
    ExpectEnabled({kAddress, kSubnetMask, kGateway}, false);

    // Model 9995 clears the PPPoE account and password even though the record still holds them.
    record.modelCode = 9995;
    Fill(record);
    EXPECT_EQ(Text(kPppoeAccount), u"");
    EXPECT_EQ(Text(kPppoePassword), u"");
}

// Model 9992 locks the radios and most feature buttons but keeps batch IP and set-as-default.
// Model 9993 also locks those two, and 9959 enables them all.
TEST_F(PanelTest, ModelCodeDecidesTheRadiosAndFeatureButtons)
{
    Fill(Device(SourceKind::kUdpReply, 9992, kStaticMode));
    EXPECT_EQ(Checked(kStatic), true);
    ExpectEnabled({kStatic, kDhcp, kPppoe, kOnvif, kFirmwareUpdate, kTimeAdjust, kOnvifButton, kSddp}, false);
    ExpectEnabled({kBatchIp, kSetAsDefault, kApply, kAddress}, true);

    Fill(Device(SourceKind::kUdpReply, 9993, kStaticMode));
    ExpectEnabled({kBatchIp, kSetAsDefault}, false);

    Fill(Device(SourceKind::kUdpReply, 9959, kStaticMode));
    ExpectEnabled({kStatic, kDhcp, kPppoe, kFirmwareUpdate, kBatchIp, kSetAsDefault, kTimeAdjust}, true);
}

// A tool-sourced device can edit its addresses, but PPPoE, time adjust and the Static radio stay
// disabled.
TEST_F(PanelTest, ToolDeviceEditsItsAddressesButNoPppoe)
{
    Fill(Device(SourceKind::kTool, 9986, kStaticMode));
    ExpectEnabled({kName, kAddress, kSubnetMask, kGateway, kHttpPort, kApply}, true);
    ExpectEnabled({kFirmwareUpdate, kBatchIp, kSetAsDefault}, true);
    ExpectEnabled({kPppoeAccount, kPppoePassword, kTimeAdjust, kStatic}, false);
    EXPECT_EQ(Text(kPppoeAccount), u"");
}

// Unlike the ONVIF case, an IPv6 device gets empty mask and gateway text, and the address is shown
// compressed (fe80::7).
TEST_F(PanelTest, Ipv6DeviceShowsNoMaskOrGateway)
{
    DeviceRecord record = Device(SourceKind::kUdpReply, 100, kStaticMode);
    record.ipVersion = kIpVersion6;
    std::memset(record.ipv6Address, 0, sizeof record.ipv6Address);
    record.ipv6Address[0] = 0xFE;
    record.ipv6Address[1] = 0x80;
    record.ipv6Address[15] = 0x07;
    Fill(record);
    EXPECT_EQ(Text(kAddress), u"fe80::7");
    EXPECT_EQ(Text(kSubnetMask), u"");
    EXPECT_EQ(Text(kGateway), u"");
}

TEST(InformationText, UsesTheLanguageTable)
{
    std::set<std::string> asked;
    // Records every section/key pair requested and translates only two keys. Every other key falls
    // back to its English default.
    const TextLookup german = [&](std::string_view section, std::string_view key, std::u16string_view def) {
        asked.insert(std::string(section) + "/" + std::string(key));
        if (key == "IDS_ASSIGNMENT")
            return std::u16string(u"Zuweisung");
        if (key == "IDS_IPCAM_STATIC")
            return std::u16string(u"Statisch");
        return std::u16string(def);
    };
    // The "IP " prefix and the separators are not looked up; only the label and the mode name are.
    EXPECT_EQ(InformationText(Device(SourceKind::kUdpReply, 100, kStaticMode), german),
              u"IP Zuweisung: Statisch\nVersion: 2.0.1\n");
    // PPPoE has no translation here, so its default text is used.
    EXPECT_EQ(InformationText(Device(SourceKind::kUdpReply, 100, kPppoeMode), german),
              u"IP Zuweisung: PPPoE\nVersion: 2.0.1\n");
    // The static and PPPoE keys are both requested because each call looks up only the mode it
    // shows.
    const std::set<std::string> expected = {"TAVRIN/IDS_ASSIGNMENT", "TAVRIN/IDS_IPCAM_STATIC",
                                            "TAVRIN/IDS_IPCAM_PPPOE", "TAVRIN/IDS_VERSION"};
    EXPECT_EQ(asked, expected);
}

// Only UDP-reply devices react to the radios. Radio 0 and tool devices produce no entries.
TEST(AddressingModeEnabling, FollowsTheCheckedRadioForUdpDevicesOnly)
{
    struct EnablingCase {
        uint16_t sourceKind;
        int radio;
        std::optional<bool> addresses;
        std::optional<bool> pppoe;
    };
    const EnablingCase cases[] = {
        {SourceKind::kUdpReply, kStatic, true, false},
        {SourceKind::kUdpReply, kDhcp, false, false},
        {SourceKind::kUdpReply, kPppoe, false, true},
        {SourceKind::kUdpReply, 0, std::nullopt, std::nullopt},
        {SourceKind::kTool, kStatic, std::nullopt, std::nullopt},
    };
    for (const EnablingCase& c : cases) {
        // operator[] inserts a default entry for any id that is absent, so an untouched control
        // reads as a nullopt enabled value.
        PanelChanges changes = AddressingModeEnabling(c.sourceKind, c.radio);
        for (int id : {kAddress, kSubnetMask, kGateway})
            EXPECT_EQ(changes[id].enabled, c.addresses) << c.sourceKind << " " << c.radio;
        for (int id : {kPppoeAccount, kPppoePassword})
            EXPECT_EQ(changes[id].enabled, c.pppoe) << c.sourceKind << " " << c.radio;
    }
}

}  // namespace
