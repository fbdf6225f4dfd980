/*
 * Round-trip tests for the reply encoder. A profile is encoded with `EncodeReplyRecord`, then
 * split and decoded with the scanner's codec, and the decoded fields are compared with the
 * profile. The tests cover each name encoding and the flag it sets, every profile field, the
 * extended block, IPv6 and model code 362, a 39-byte name, a truncated record, and garbage that
 * must not contain the magic text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/sq610/sq610_codec.h"
#include "sim/udp/sq610_reply_encoder.h"

namespace {

DeviceProfile Camera()
{
    DeviceProfile d;
    d.name = "Lobby";
    d.mac = {0x02, 0x77, 0x00, 0x00, 0x00, 0x05};
    d.ipv4Address = Ipv4Bytes{10, 77, 0, 5};
    d.subnetMask = {255, 255, 255, 0};
    d.gateway = {10, 77, 0, 254};
    d.httpPort = 8080;
    d.udpToolPort = 9010;
    d.firmwareVersion = "V5.2.1 build 240101";
    d.modelCode = "63";
    return d;
}

// Only records that decode are kept, so a cut or garbage datagram may yield fewer records than it
// split into.
std::vector<DeviceRecord> DecodeAll(const std::vector<uint8_t>& datagram)
{
    std::vector<DeviceRecord> records;
    SplitReplyRecords(datagram.data(), datagram.size(), [&](const uint8_t* r, size_t n) {
        DeviceRecord rec{};
        if (DecodeReplyRecord(r, n, &rec))
            records.push_back(rec);
    });
    return records;
}

// If the count is not exactly one, a zeroed record comes back, so the field checks fail instead of
// reading past an empty vector.
DeviceRecord DecodeOne(const DeviceProfile& device)
{
    const auto records = DecodeAll(EncodeReplyRecord(device));
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? DeviceRecord{} : records[0];
}

struct NameCase {
    NameEncoding encoding;
    std::string name;
    uint32_t flag;
};

class ReplyNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ReplyNameTest, ScannerReadsTheNameBackWithTheEncodingsFlag)
{
    DeviceProfile d = Camera();
    d.name = GetParam().name;
    d.nameEncoding = GetParam().encoding;
    const DeviceRecord r = DecodeOne(d);
    EXPECT_STREQ(r.name, GetParam().name.c_str());
    // Only the flag bits under 0x1E are compared. Other bits of `flags` are ignored.
    EXPECT_EQ(r.flags & 0x1E, GetParam().flag);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, ReplyNameTest,
    ::testing::Values(NameCase{NameEncoding::Ansi, "Caf\xC3\xA9 Door", RecordFlag::kNameAnsi},
                      NameCase{NameEncoding::Utf16Bom, "\xE5\xA4\xA7\xE9\x97\xA8 Gate", RecordFlag::kNameUtf16Bom},
                      NameCase{NameEncoding::Utf8Bom, "\xE5\xA4\xA7\xE9\x97\xA8", RecordFlag::kNameUtf8Bom},
                      NameCase{NameEncoding::Utf8Name, "Front Door 100%", RecordFlag::kNameFromUtf8Element},
                      NameCase{NameEncoding::Utf8Name, "\xE5\xA4\xA7\xE9\x97\xA8", RecordFlag::kNameFromUtf8Element}));

TEST(ReplyEncoder, EveryFieldOfTheProfileReachesTheRecord)
{
    DeviceProfile d = Camera();
    d.networkMode = kReportedPppoe;
    d.pppoeAccount = "dsl-user";
    d.pppoePassword = "dsl-pass";
    const DeviceRecord r = DecodeOne(d);
    EXPECT_EQ(std::vector<uint8_t>(r.mac, r.mac + 6), std::vector<uint8_t>(d.mac.begin(), d.mac.end()));
    EXPECT_EQ(std::vector<uint8_t>(r.ipv4Address, r.ipv4Address + 4), (std::vector<uint8_t>{10, 77, 0, 5}));
    EXPECT_EQ(std::vector<uint8_t>(r.subnetMask, r.subnetMask + 4), (std::vector<uint8_t>{255, 255, 255, 0}));
    EXPECT_EQ(std::vector<uint8_t>(r.gateway, r.gateway + 4), (std::vector<uint8_t>{10, 77, 0, 254}));
    EXPECT_EQ(r.httpPort, 8080);
    // Both port fields come from the profile's single `httpPort`.
    EXPECT_EQ(r.httpPortAlt, 8080);
    EXPECT_EQ(r.udpToolPort, 9010);
    EXPECT_STREQ(r.firmwareVersion, "V5.2.1 build 240101");
    EXPECT_EQ(r.modelCode, 63);
    EXPECT_STREQ(NetworkModeText(r.networkMode), "PPPOE");
    EXPECT_STREQ(r.pppoeAccount, "dsl-user");
    EXPECT_STREQ(r.pppoePassword, "dsl-pass");
}

TEST(ReplyEncoder, ExtendedBlockCarriesPppoeTextsTailAndText)
{
    DeviceProfile d = Camera();
    d.pppoeAccount = "acct";
    d.pppoePassword = "pw";
    // The long block size with a two-byte tail. The tail bytes must appear first in
    // `extendedTail`.
    d.extended = ExtendedBlock{kExtendedLongSize, {0xAA, 0xBB}};
    d.extendedText = "extra";
    const DeviceRecord r = DecodeOne(d);
    EXPECT_TRUE(r.flags & RecordFlag::kHasExtended);
    EXPECT_STREQ(r.pppoeAccount, "acct");  // kept although the mode is static: the block sent them
    EXPECT_STREQ(r.pppoePassword, "pw");
    EXPECT_EQ(r.extendedTail[0], 0xAA);
    EXPECT_EQ(r.extendedTail[1], 0xBB);
    EXPECT_EQ(std::memcmp(r.extendedText, "extra", 5), 0);
}

TEST(ReplyEncoder, Ipv6AddressAndModelCode362)
{
    DeviceProfile d = Camera();
    d.ipv4Address.reset();
    d.ipv6Address = Ipv6Bytes{0xfd, 0x77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    // Clearing the IPv4 address makes the record report IPv6. Model text "362" yields
    // `kDeviceKindTwoStream`.
    d.modelCode = "362";
    const DeviceRecord r = DecodeOne(d);
    EXPECT_EQ(r.ipVersion, kIpVersion6);
    EXPECT_EQ(r.ipv6Address[0], 0xfd);
    EXPECT_EQ(r.ipv6Address[15], 2);
    EXPECT_EQ(r.deviceKind, kDeviceKindTwoStream);
}

TEST(ReplyEncoder, Ipv6OnlyDeviceWithA39ByteName)
{
    DeviceProfile d = Camera();
    d.ipv4Address.reset();
    d.ipv6Address = Ipv6Bytes{0xfd, 0x77, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x39};
    // Only the Utf8Name element carries all 39 bytes (spaces would take three each): the
    // scanner reads an ANSI Name into 37.
    d.name = "Warehouse-North-Gate-Camera-07-(Dock-1)";
    // Guards the 39-byte length that the test depends on.
    ASSERT_EQ(d.name.size(), 39u);
    d.nameEncoding = NameEncoding::Utf8Name;
    const DeviceRecord r = DecodeOne(d);
    EXPECT_EQ(r.ipVersion, kIpVersion6);
    EXPECT_EQ(std::string(r.name), d.name);
}

TEST(ReplyEncoder, TruncatedRecordLosesThePortAndWhatFollows)
{
    // After the cut, the address survives (last octet 5), but the port and model code decode as 0.
    const auto cut = TruncateRecord(EncodeReplyRecord(Camera()));
    const auto records = DecodeAll(cut);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ipv4Address[3], 5);
    EXPECT_EQ(records[0].httpPort, 0);
    EXPECT_EQ(records[0].modelCode, 0);
}

TEST(ReplyEncoder, GarbageHoldsNoMagic)
{
    const auto garbage = GarbageDatagram();
    // Garbage must not contain the "SQ610" text anywhere, so a scanner searching for it finds
    // nothing.
    const std::string magic = "SQ610";
    EXPECT_EQ(std::search(garbage.begin(), garbage.end(), magic.begin(), magic.end()), garbage.end());
}

}  // namespace
