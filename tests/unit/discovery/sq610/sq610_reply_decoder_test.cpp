/*
 * Tests DecodeReplyRecord on SQ610 reply records built with ReplyBuilder. The tests cover which
 * fields land in a DeviceRecord, how the name is chosen and cleaned, which addresses make a record
 * usable, and where decoding stops. Device supplies a MAC and a valid IPv4 address so that a case
 * can fail only for the thing it adds. The boolean result tells whether the record is kept.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "discovery/sq610/sq610_codec.h"
#include "reply_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes the builder's whole byte buffer, prefix included, into out.
bool Decode(const ReplyBuilder& reply, DeviceRecord* out)
{
    return DecodeReplyRecord(reply.bytes().data(), reply.bytes().size(), out);
}

// A record with a usable address, to which each case adds what it is about.
ReplyBuilder Device()
{
    ReplyBuilder reply;
    reply.Add(Sq610Tag::Mac, Bytes{0x00, 0x0F, 0xFC, 0x12, 0x34, 0x56}).Ipv4({192, 168, 1, 20});
    return reply;
}

TEST(DecodeReplyRecord, TakesEveryFieldOfAFullReply)
{
    ReplyBuilder reply = Device();
    // Multi-byte numbers are little-endian: 0x90 0x1F gives 0x1F90 = 8080 and 0x40 0x1F gives
    // 0x1F40 = 8000. The HttpPort element has five bytes, but only its first two make the port.
    reply.Add(Sq610Tag::SubnetMask, Bytes{255, 255, 255, 0})
        .Add(Sq610Tag::Gateway, Bytes{192, 168, 1, 1})
        .Add(Sq610Tag::HttpPort, Bytes{0x90, 0x1F, 0, 0, 0})
        .Add(Sq610Tag::UdpToolPort, Bytes{0x40, 0x1F})
        .Add(Sq610Tag::NetworkMode, Bytes{0xFF, 0xFF, 0x01, 0xFF})
        .Add(Sq610Tag::FirmwareVersion, "V2.1.0 build 5")
        .Add(Sq610Tag::ModelCode, "107")
        .Add(Sq610Tag::Name, "Lobby")
        .Add(static_cast<Sq610Tag>(0x7E), "unknown types are skipped");

    DeviceRecord r;
    ASSERT_TRUE(Decode(reply, &r));
    // kNameAnsi is set because Name held plain bytes and no Utf8Name element came.
    EXPECT_EQ(r.flags, RecordFlag::kValid | RecordFlag::kNameAnsi);
    EXPECT_STREQ(r.name, "Lobby");
    EXPECT_STREQ(r.firmwareVersion, "V2.1.0 build 5");
    EXPECT_EQ(Bytes(r.mac, r.mac + 6), (Bytes{0x00, 0x0F, 0xFC, 0x12, 0x34, 0x56}));
    EXPECT_EQ(r.ipVersion, kIpVersion4);
    EXPECT_EQ(Bytes(r.ipv4Address, r.ipv4Address + 4), (Bytes{192, 168, 1, 20}));
    EXPECT_EQ(Bytes(r.subnetMask, r.subnetMask + 4), (Bytes{255, 255, 255, 0}));
    EXPECT_EQ(Bytes(r.gateway, r.gateway + 4), (Bytes{192, 168, 1, 1}));
    EXPECT_EQ(Bytes(r.networkMode, r.networkMode + 4), (Bytes{0xFF, 0xFF, 0x01, 0xFF}));
    EXPECT_EQ(r.httpPort, 8080);
    // A single HttpPort element fills both httpPort and httpPortAlt.
    EXPECT_EQ(r.httpPortAlt, 8080);
    EXPECT_EQ(r.udpToolPort, 8000);
    // Fields with no element in the reply stay zero, and the source kind is set to kUdpReply by
    // the decoder itself.
    EXPECT_EQ(r.controlPort, 0);
    EXPECT_EQ(r.sourceKind, SourceKind::kUdpReply);
    EXPECT_EQ(r.modelCode, 107);
    EXPECT_EQ(r.deviceKind, 0u);
    // The decoder leaves receivedAt at zero, so the time of arrival has to be stamped by the
    // caller.
    EXPECT_EQ(r.receivedAt, 0);
}

// Each case pairs a reply with the exact name bytes and the name flag expected from it.
struct NameCase {
    const char* what;
    ReplyBuilder reply;
    std::string name;
    uint32_t nameFlags;
};

TEST(DecodeReplyRecord, ChoosesTheNameByElementAndByteOrderMark)
{
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklm";  // 39
    // A Utf8Name element beats Name whatever order they come in, and a byte-order mark at the
    // front of Name picks UTF-16LE or UTF-8.
    const NameCase cases[] = {
        {"percent-escaped UTF-8 name wins over Name",
         Device().Add(Sq610Tag::Name, "Other").Add(Sq610Tag::Utf8Name, "Front%20Door"), "Front Door",
         RecordFlag::kNameFromUtf8Element},
        {"UTF-16 mark", Device().Add(Sq610Tag::Name, Bytes{0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00}), "AB",
         RecordFlag::kNameUtf16Bom},
        {"UTF-16 with a character outside ASCII",
         Device().Add(Sq610Tag::Name, Bytes{0xFF, 0xFE, 0x2C, 0x54, 0x41, 0x00}),
         "\xE5\x90\xAC"
         "A",
         RecordFlag::kNameUtf16Bom},
        {"UTF-16 odd last byte", Device().Add(Sq610Tag::Name, Bytes{0xFF, 0xFE, 0x41, 0x00, 0x42}), "AB",
         RecordFlag::kNameUtf16Bom},
        {"UTF-8 mark", Device().Add(Sq610Tag::Name, Bytes{0xEF, 0xBB, 0xBF, 0x41, 0x42}), "AB",
         RecordFlag::kNameUtf8Bom},
        {"plain bytes are ANSI", Device().Add(Sq610Tag::Name, Bytes{0x43, 0x61, 0x6D}), "Cam", RecordFlag::kNameAnsi},
        {"ANSI bytes above 0x7F become UTF-8", Device().Add(Sq610Tag::Name, Bytes{'C', 'a', 'f', 0xE9}), "Caf\xC3\xA9",
         RecordFlag::kNameAnsi},
        {"no name at all", Device(), "", RecordFlag::kNameAnsi},
        {"line breaks become spaces", Device().Add(Sq610Tag::Name, "Gate\r\nWest"), "Gate  West",
         RecordFlag::kNameAnsi},
        {"escapes left in a plain name are decoded", Device().Add(Sq610Tag::Name, "Yard%41"), "YardA",
         RecordFlag::kNameAnsi},
        {"escaped line breaks are decoded first, then made spaces",
         Device().Add(Sq610Tag::Name, "Cam%0d%0audp_ip=6.6.6.6"), "Cam  udp_ip=6.6.6.6", RecordFlag::kNameAnsi},
        {"escaped line breaks in the UTF-8 name too", Device().Add(Sq610Tag::Utf8Name, "Cam%0D%0Ax"), "Cam  x",
         RecordFlag::kNameFromUtf8Element},
        {"37 ANSI letters fit", Device().Add(Sq610Tag::Name, letters.substr(0, 37)), letters.substr(0, 37),
         RecordFlag::kNameAnsi},
        {"38 ANSI letters are cut", Device().Add(Sq610Tag::Name, letters.substr(0, 38)), letters.substr(0, 34) + "...",
         RecordFlag::kNameAnsi},
        {"39 ANSI letters are cut", Device().Add(Sq610Tag::Name, letters), letters.substr(0, 34) + "...",
         RecordFlag::kNameAnsi},
        {"a long UTF-8 name keeps 39 bytes", Device().Add(Sq610Tag::Utf8Name, letters + "xyz"), letters,
         RecordFlag::kNameFromUtf8Element},
    };
    for (const NameCase& c : cases) {
        DeviceRecord r;
        ASSERT_TRUE(Decode(c.reply, &r)) << c.what;
        EXPECT_EQ(std::string(r.name), c.name) << c.what;
        // Masks the flags down to the name-choice bits, so kValid and other flags never affect the
        // comparison.
        EXPECT_EQ(r.flags & 0x1E, c.nameFlags) << c.what;
        // The last byte of the name buffer must be a terminator on every path, including the
        // 39-byte UTF-8 cut.
        EXPECT_EQ(r.name[39], '\0') << c.what;
    }
}

struct AddressCase {
    const char* what;
    ReplyBuilder reply;
    bool usable;
};

TEST(DecodeReplyRecord, DropsRecordsWithoutAUsableAddress)
{
    // These builders leave out Device's address on purpose, so the address under test is the only
    // one present.
    auto v4 = [](std::initializer_list<uint8_t> a) {
        ReplyBuilder r;
        r.Ipv4(a);
        return r;
    };
    auto v6 = [](const Bytes& a) {
        ReplyBuilder r;
        r.Add(Sq610Tag::Ipv6Address, a);
        return r;
    };
    // Two zero bytes followed by fourteen 0xFF bytes: a mix of zero and all-ones groups that must
    // still be refused.
    Bytes mixed(16, 0xFF);
    mixed[0] = mixed[1] = 0;
    // fe80::1 is accepted (see the last case), which shows that link-local IPv6 counts as a device
    // address.
    Bytes linkLocal(16, 0);
    linkLocal[0] = 0xFE;
    linkLocal[1] = 0x80;
    linkLocal[15] = 1;
    Bytes loopback6(16, 0);
    loopback6[15] = 1;
    // Copies link-local and rewrites the first two bytes to ff02, leaving ::1 at the end.
    Bytes multicast6 = linkLocal;
    multicast6[0] = 0xFF;
    multicast6[1] = 0x02;
    const AddressCase cases[] = {
        {"no address element", ReplyBuilder(), false},
        {"0.0.0.0", v4({0, 0, 0, 0}), false},
        {"240.1.1.1", v4({240, 1, 1, 1}), false},
        {"192.168.1.255", v4({192, 168, 1, 255}), false},
        {"192.168.1.0", v4({192, 168, 1, 0}), false},
        {"192.168.1.254", v4({192, 168, 1, 254}), true},
        {"1.0.0.1", v4({1, 0, 0, 1}), true},
        {"223.1.1.1", v4({223, 1, 1, 1}), true},
        // Forged claims that would point the list at this computer or at everyone.
        {"127.0.0.1", v4({127, 0, 0, 1}), false},
        {"127.8.9.10", v4({127, 8, 9, 10}), false},
        {"224.0.0.1", v4({224, 0, 0, 1}), false},
        {"239.255.255.1", v4({239, 255, 255, 1}), false},
        {"IPv6 all zero", v6(Bytes(16, 0)), false},
        {"IPv6 all ones", v6(Bytes(16, 0xFF)), false},
        {"IPv6 of zero and FFFF groups", v6(mixed), false},
        {"IPv6 loopback", v6(loopback6), false},
        {"IPv6 multicast", v6(multicast6), false},
        {"IPv6 link-local", v6(linkLocal), true},
    };
    for (const AddressCase& c : cases) {
        DeviceRecord r;
        // The result alone decides; no case looks at the record once it is refused.
        EXPECT_EQ(Decode(c.reply, &r), c.usable) << c.what;
    }
}

TEST(DecodeReplyRecord, Ipv6AddressSharesTheIpv4Storage)
{
    Bytes address(16, 0);
    address[0] = 0x20;
    address[1] = 0x01;
    address[15] = 0x07;
    DeviceRecord r;
    // The IPv6 element comes after Device's IPv4 element, so the later address element is the one
    // that wins.
    ASSERT_TRUE(Decode(Device().Add(Sq610Tag::Ipv6Address, address), &r));
    EXPECT_EQ(r.ipVersion, kIpVersion6);
    EXPECT_EQ(Bytes(r.ipv6Address, r.ipv6Address + 16), address);
    // The first IPv4 byte reads 0x20, the first IPv6 byte, because the two address fields share
    // the same storage.
    EXPECT_EQ(r.ipv4Address[0], 0x20);
}

TEST(DecodeReplyRecord, ReadsTheModelCodeLikeAtoiOverSevenCharacters)
{
    // Only the first seven characters are read, the parse is like atoi, and the result wraps into
    // 16 bits. "12345678" gives 1234567 mod 65536 = 54919, and "-1" gives 65535.
    const struct {
        std::string text;
        uint16_t code;
    } cases[] = {{"362", 362}, {"12345678", 54919}, {"  42x", 42}, {"-1", 65535}, {"abc", 0}, {"", 0}, {"+7", 7}};
    for (const auto& c : cases) {
        DeviceRecord r;
        ASSERT_TRUE(Decode(Device().Add(Sq610Tag::ModelCode, c.text), &r)) << c.text;
        EXPECT_EQ(r.modelCode, c.code) << c.text;
    }
}

TEST(DecodeReplyRecord, Model362IsMarkedAsTheTwoStreamKind)
{
    DeviceRecord r;
    ASSERT_TRUE(Decode(Device().Add(Sq610Tag::ModelCode, "362"), &r));
    // Code 362 sets both the two-stream device kind and the kModel362 flag.
    EXPECT_EQ(r.deviceKind, kDeviceKindTwoStream);
    EXPECT_TRUE(r.flags & RecordFlag::kModel362);
}

TEST(DecodeReplyRecord, ShowsPppoeTextsOnlyWhenPppoeIsInUse)
{
    // Only mode bytes that start 0x01 0x01 keep the PPPoE account and password; "byte 1 off" shows
    // that one matching byte is not enough.
    const struct {
        const char* what;
        Bytes mode;
        bool kept;
    } cases[] = {
        {"static", {0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"DHCP", {0xFF, 0xFF, 0x01, 0xFF}, false},
        {"no mode", {0, 0, 0, 0}, false},
        {"byte 1 off", {0x01, 0xFF, 0xFF, 0xFF}, false},
        {"PPPoE", {0x01, 0x01, 0xFF, 0xFF}, true},
    };
    for (const auto& c : cases) {
        DeviceRecord r;
        ASSERT_TRUE(Decode(Device()
                               .Add(Sq610Tag::NetworkMode, c.mode)
                               .Add(Sq610Tag::PppoeAccount, "isp-user")
                               .Add(Sq610Tag::PppoePassword, "isp-pass"),
                           &r))
            << c.what;
        // Texts from a mode that is not PPPoE are left empty rather than kept hidden.
        EXPECT_EQ(std::string(r.pppoeAccount), c.kept ? "isp-user" : "") << c.what;
        EXPECT_EQ(std::string(r.pppoePassword), c.kept ? "isp-pass" : "") << c.what;
    }
}

TEST(DecodeReplyRecord, ExtendedBlockCarriesPppoeTextsAndATail)
{
    // The 106-byte block holds the account at offset 0, the password at 32 and a 42-byte tail from
    // 64 to 105, filled with its own offsets so that any shift shows.
    Bytes block(106, 0);
    std::memcpy(block.data(), "acct", 4);
    std::memcpy(block.data() + 32, "pass", 4);
    for (size_t i = 64; i < 106; ++i)
        block[i] = static_cast<uint8_t>(i);
    DeviceRecord r;
    // An ExtendedText sent before the Extended block is dropped, and only the one after it
    // survives.
    ASSERT_TRUE(Decode(Device()
                           .Add(Sq610Tag::ExtendedText, "before the block: ignored")
                           .Add(Sq610Tag::NetworkMode, Bytes{0xFF, 0xFF, 0xFF, 0xFF})
                           .Add(Sq610Tag::Extended, block)
                           .Add(Sq610Tag::ExtendedText, "after"),
                       &r));
    EXPECT_TRUE(r.flags & RecordFlag::kHasExtended);
    // The block's texts override the mode check that the PPPoE elements are subject to.
    EXPECT_STREQ(r.pppoeAccount, "acct");  // kept although the mode says static
    EXPECT_STREQ(r.pppoePassword, "pass");
    EXPECT_EQ(Bytes(r.extendedTail, r.extendedTail + 42), Bytes(block.begin() + 64, block.end()));
    // Six bytes are compared so that the terminator after "after" is checked as well.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.extendedText), 6), std::string("after\0", 6));

    DeviceRecord tooLong;
    // A 107-byte block still sets kHasExtended, but it clears the account from an earlier element
    // and leaves the tail all zero.
    ASSERT_TRUE(
        Decode(Device().Add(Sq610Tag::PppoeAccount, "gone").Add(Sq610Tag::Extended, Bytes(107, 'x')), &tooLong));
    EXPECT_TRUE(tooLong.flags & RecordFlag::kHasExtended);
    EXPECT_STREQ(tooLong.pppoeAccount, "");
    EXPECT_EQ(Bytes(tooLong.extendedTail, tooLong.extendedTail + 42), Bytes(42, 0));
}

TEST(DecodeReplyRecord, StopsAtTheEndMarkerOrAnElementRunningPastTheRecord)
{
    DeviceRecord ended;
    // A 0x00 type byte ends the record, so the Name that follows is never read and the record is
    // still accepted.
    ASSERT_TRUE(Decode(Device().Raw({0x00}).Add(Sq610Tag::Name, "after the end"), &ended));
    EXPECT_STREQ(ended.name, "");

    DeviceRecord cut;
    // An element whose length byte says 0x20 runs past the two bytes left; decoding stops there,
    // keeps the earlier name and fills nothing from the cut element.
    ASSERT_TRUE(Decode(Device().Add(Sq610Tag::Name, "kept").Raw({0x21, 0x20, 'V', '1'}), &cut));
    EXPECT_STREQ(cut.name, "kept");
    EXPECT_STREQ(cut.firmwareVersion, "");

    DeviceRecord typeOnly;
    // A lone type byte with no length byte still decodes as usable.
    EXPECT_TRUE(Decode(Device().Raw({0x20}), &typeOnly));
}

TEST(DecodeReplyRecord, ShortFixedValuesReadOnlyTheirOwnBytes)
{
    DeviceRecord r;
    // A one-byte port reads as that byte alone, and a two-byte gateway fills only the first two
    // address bytes, leaving the rest zero.
    ASSERT_TRUE(Decode(Device().Add(Sq610Tag::HttpPort, Bytes{0x50}).Add(Sq610Tag::Gateway, Bytes{10, 0}), &r));
    EXPECT_EQ(r.httpPort, 0x50);
    EXPECT_EQ(Bytes(r.gateway, r.gateway + 4), (Bytes{10, 0, 0, 0}));
}

TEST(DecodeReplyRecord, FirmwareVersionIsCutAt31BytesAndCleaned)
{
    DeviceRecord r;
    ASSERT_TRUE(Decode(Device().Add(Sq610Tag::FirmwareVersion, "V1\n" + std::string(40, 'x')), &r));
    // The newline becomes a space and the value is cut to 31 bytes: "V1 " plus 28 x's.
    EXPECT_EQ(std::string(r.firmwareVersion), "V1 " + std::string(28, 'x'));
}

}  // namespace
