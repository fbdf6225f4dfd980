/*
 * Tests for reading and applying set commands. Each command is built with the codec's
 * `BuildSetCommand`, aimed at a `DeviceRecord` made from a profile as the scanner would hold it.
 * `ReadSetCommand` parses the bytes into optional changes, and `ApplySetCommand` finds the profile
 * in the vector by MAC, edits it in place and returns an outcome and index. The tests cover every
 * field, name forms chosen by the target's name flag, mode text, credential checks, MAC matching,
 * a malformed port, and `ClassifyDatagram` telling requests, sets and other bytes apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "discovery/sq610/sq610_codec.h"
#include "sim/udp/set_command_reader.h"

namespace {

constexpr MacAddress kMac{0x02, 0x77, 0x00, 0x00, 0x00, 0x07};

// `httpPort` is left at its default, which the credential and targeting tests expect to read as
// 80.
DeviceProfile Device(NameEncoding encoding = NameEncoding::Ansi)
{
    DeviceProfile d;
    d.name = "Old";
    d.nameEncoding = encoding;
    d.mac = kMac;
    d.ipv4Address = Ipv4Bytes{10, 77, 0, 7};
    d.modelCode = "63";
    return d;
}

// The target as the scanner knows it after decoding the device's reply.
DeviceRecord TargetOf(const DeviceProfile& device, uint32_t nameFlag)
{
    DeviceRecord r{};
    std::memcpy(r.mac, device.mac.data(), 6);
    r.flags = RecordFlag::kValid | nameFlag;
    // `std::stoi` turns the profile's text "63" into 63. Text that is not a number would throw
    // here.
    r.modelCode = static_cast<uint16_t>(std::stoi(device.modelCode));
    return r;
}

// A parse failure marks the test failed and returns a default `SetResult` without touching
// `devices`.
SetResult Send(const Sq610Command& command, std::vector<DeviceProfile>& devices)
{
    const auto parsed = ReadSetCommand(command.data(), command.size());
    EXPECT_TRUE(parsed.has_value());
    return parsed ? ApplySetCommand(*parsed, devices) : SetResult{};
}

TEST(SetCommandReader, EverySettingOfACommandIsApplied)
{
    std::vector<DeviceProfile> devices = {Device()};
    SetCommandChanges c;
    // Every optional change is set, so one command checks that all of them apply together.
    c.newMac = MacAddress{0x02, 0x77, 0, 0, 0, 0x70};
    c.ipv4Address = std::array<uint8_t, 4>{10, 77, 3, 3};
    c.subnetMask = std::array<uint8_t, 4>{255, 255, 0, 0};
    c.gateway = std::array<uint8_t, 4>{10, 77, 0, 1};
    c.httpPort = 8080;
    c.udpToolPort = 65535;
    // The UTF-16 é must arrive on the device as the UTF-8 bytes C3 A9.
    c.pppoeAccount = u"acc\u00e9";
    c.pppoePassword = u"secret";
    c.modelCode = "1001";
    c.mode = AddressingMode::Pppoe;
    const SetResult result = Send(BuildSetCommand(TargetOf(devices[0], RecordFlag::kNameAnsi), c), devices);

    EXPECT_EQ(result.outcome, SetOutcome::Applied);
    const DeviceProfile& d = devices[0];
    EXPECT_EQ(d.mac, (MacAddress{0x02, 0x77, 0, 0, 0, 0x70}));
    EXPECT_EQ(d.ipv4Address, (Ipv4Bytes{10, 77, 3, 3}));
    EXPECT_EQ(d.subnetMask, (Ipv4Bytes{255, 255, 0, 0}));
    EXPECT_EQ(d.gateway, (Ipv4Bytes{10, 77, 0, 1}));
    EXPECT_EQ(d.httpPort, 8080);
    EXPECT_EQ(d.udpToolPort, 65535);
    EXPECT_EQ(d.pppoeAccount, "acc\xC3\xA9");
    EXPECT_EQ(d.pppoePassword, "secret");
    EXPECT_EQ(d.modelCode, "1001");
    // `AddressingMode::Pppoe` must end up stored as the text the scanner reads back as "PPPOE".
    EXPECT_STREQ(NetworkModeText(d.networkMode.data()), "PPPOE");
    EXPECT_EQ(d.name, "Old");  // not in the command
}

// One rename case: the target's name flag, the UTF-16 name sent, the UTF-8 name the device should
// end up with, and the name form the parsed command must report.
struct RenameCase {
    const char* label;
    uint32_t nameFlag;  // how the device reported its name, which picks the command's form
    std::u16string newName;
    std::string expected;
    NameEncoding commandEncoding;
};

class SetCommandRenameTest : public ::testing::TestWithParam<RenameCase> {};

TEST_P(SetCommandRenameTest, NameComesBackInEveryForm)
{
    const RenameCase& c = GetParam();
    std::vector<DeviceProfile> devices = {Device()};
    SetCommandChanges changes;
    changes.name = c.newName;
    // The flag chooses the form. With `kNameAnsi`, an ASCII name goes as `Ansi` and a Chinese one
    // as `Utf8Bom`. `kNameUtf16Bom` gives `Utf16Bom` and `kNameFromUtf8Element` gives `Utf8Name`.
    const auto command = BuildSetCommand(TargetOf(devices[0], c.nameFlag), changes);
    const auto parsed = ReadSetCommand(command.data(), command.size());
    // The parse must succeed and the command must carry a name encoding before the encoding is
    // dereferenced.
    ASSERT_TRUE(parsed && parsed->nameEncoding);
    EXPECT_EQ(*parsed->nameEncoding, c.commandEncoding) << c.label;
    ApplySetCommand(*parsed, devices);
    EXPECT_EQ(devices[0].name, c.expected) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Forms, SetCommandRenameTest,
                         ::testing::Values(RenameCase{"ansi", RecordFlag::kNameAnsi, u"Lobby 2", "Lobby 2",
                                                      NameEncoding::Ansi},
                                           RenameCase{"utf8 bom", RecordFlag::kNameAnsi, u"\u5927\u95e8",
                                                      "\xE5\xA4\xA7\xE9\x97\xA8", NameEncoding::Utf8Bom},
                                           RenameCase{"utf16", RecordFlag::kNameUtf16Bom, u"\u5927\u95e8 Gate",
                                                      "\xE5\xA4\xA7\xE9\x97\xA8 Gate", NameEncoding::Utf16Bom},
                                           RenameCase{"utf8name", RecordFlag::kNameFromUtf8Element, u"Front Door",
                                                      "Front Door", NameEncoding::Utf8Name}));

TEST(SetCommandReader, DeviceReportsTheCommandedModeAsTheScannerReadsIt)
{
    for (const auto& [mode, text] :
         {std::pair{AddressingMode::Static, "Static IP"}, std::pair{AddressingMode::Dhcp, "DHCP"},
          std::pair{AddressingMode::Pppoe, "PPPOE"}}) {
        std::vector<DeviceProfile> devices = {Device()};
        // Each pass starts from PPPoE, so the Static and DHCP cases must overwrite it.
        devices[0].networkMode = kReportedPppoe;
        SetCommandChanges c;
        c.mode = mode;
        Send(BuildSetCommand(TargetOf(devices[0], RecordFlag::kNameAnsi), c), devices);
        EXPECT_STREQ(NetworkModeText(devices[0].networkMode.data()), text);
    }
}

TEST(SetCommandReader, CredentialsMustMatchBeforeAnythingChanges)
{
    DeviceProfile guarded = Device();
    // Only the password "Kite5678" is accepted. The cases below show the comparison is
    // case-sensitive.
    guarded.credentials = Credentials{"admin", "Kite5678"};
    SetCommandChanges c;
    c.httpPort = 81;

    struct Case {
        const char* label;
        std::optional<std::u16string> user, password;
        SetOutcome outcome;
    };
    const Case cases[] = {
        {"no credentials", std::nullopt, std::nullopt, SetOutcome::BadCredentials},
        {"wrong password", u"admin", u"kite5678", SetOutcome::BadCredentials},
        {"user only", u"admin", std::nullopt, SetOutcome::BadCredentials},
        {"both right", u"admin", u"Kite5678", SetOutcome::Applied},
    };
    for (const Case& k : cases) {
        // A fresh copy per case keeps an earlier Applied port change from leaking into the next
        // check.
        std::vector<DeviceProfile> devices = {guarded};
        c.authUser = k.user;
        c.authPassword = k.password;
        EXPECT_EQ(Send(BuildSetCommand(TargetOf(guarded, RecordFlag::kNameAnsi), c), devices).outcome, k.outcome)
            << k.label;
        // A rejected command leaves the port at its default 80, showing nothing was applied before
        // the check failed.
        EXPECT_EQ(devices[0].httpPort, k.outcome == SetOutcome::Applied ? 81 : 80) << k.label;
    }
}

TEST(SetCommandReader, OnlyTheNamedDeviceChanges)
{
    DeviceProfile other = Device();
    // This profile differs from the target only in the last MAC byte, so the match can rest only
    // on the MAC.
    other.mac[5] = 0x08;
    std::vector<DeviceProfile> devices = {other, Device()};
    SetCommandChanges c;
    c.httpPort = 81;
    const SetResult result = Send(BuildSetCommand(TargetOf(devices[1], RecordFlag::kNameAnsi), c), devices);
    EXPECT_EQ(result.deviceIndex, 1u);
    EXPECT_EQ(devices[0].httpPort, 80);
    EXPECT_EQ(devices[1].httpPort, 81);

    DeviceProfile stranger = Device();
    // A MAC not in the vector gives `UnknownDevice`.
    stranger.mac[5] = 0x99;
    EXPECT_EQ(Send(BuildSetCommand(TargetOf(stranger, RecordFlag::kNameAnsi), c), devices).outcome,
              SetOutcome::UnknownDevice);
}

TEST(SetCommandReader, PortThatIsNotDecimalTextIsReportedAndNotApplied)
{
    Sq610Command command = BuildSetCommand(TargetOf(Device(), RecordFlag::kNameAnsi), [] {
        SetCommandChanges c;
        c.httpPort = 8080;
        return c;
    }());
    // A scanner that wrongly sends the port as a number, as replies carry it.
    const uint8_t portHeader[] = {0x14, 5};
    const auto at = std::search(command.begin(), command.end(), std::begin(portHeader), std::end(portHeader));
    ASSERT_NE(at, command.end());
    at[2] = 0x90;
    at[3] = 0x1F;
    at[4] = at[5] = at[6] = 0;
    std::vector<DeviceProfile> devices = {Device()};
    const auto parsed = ReadSetCommand(command.data(), command.size());
    ASSERT_TRUE(parsed);
    // Bytes that are not decimal text leave `httpPort` empty. They are reported as lowercase hex
    // in `badPorts`, and applying the command keeps the port at 80.
    EXPECT_FALSE(parsed->httpPort);
    EXPECT_EQ(parsed->badPorts, std::vector<std::string>{"901f000000"});
    ApplySetCommand(*parsed, devices);
    EXPECT_EQ(devices[0].httpPort, 80);
}

TEST(DatagramKind, RequestSetAndOther)
{
    const auto& request = BuildDiscoveryRequest();
    EXPECT_EQ(ClassifyDatagram(request.data(), request.size()), DatagramKind::Request);
    const auto set = BuildSetCommand(TargetOf(Device(), RecordFlag::kNameAnsi), {});
    EXPECT_EQ(ClassifyDatagram(set.data(), set.size()), DatagramKind::Set);
    // Four bytes that begin like the codec's magic text but are too short to be a request or a
    // set.
    const uint8_t junk[] = {'S', 'Q', '6', '1'};
    EXPECT_EQ(ClassifyDatagram(junk, sizeof junk), DatagramKind::Other);
    // Cut inside the target's MAC: neither names a device nor asks for anything.
    EXPECT_EQ(ClassifyDatagram(set.data(), 10), DatagramKind::Other);
}

}  // namespace
