/*
 * Checks conversions between IpAddr values and their text, where an IpAddr is a family tag with
 * four IPv4 bytes or eight 16-bit IPv6 groups. It also covers address comparison, a strict IPv4
 * parser and MAC address helpers. V4 and V6 build expected addresses, and ToText prints through
 * IpAddrToText into an 'x'-filled array, failing if the byte at the given output size changed.
 * kCanonicalForms feeds three tests (narrow printing, wide printing and parsing back), so each
 * pair must hold in both directions.
 */
#include "comm/ip_addr.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

IpAddr V6(std::array<uint16_t, 8> groups)
{
    IpAddr addr;
    addr.family = kIpFamilyV6;
    std::copy(groups.begin(), groups.end(), addr.v6);
    return addr;
}

IpAddr V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    IpAddr addr;
    addr.family = kIpFamilyV4;
    addr.v4[0] = a;
    addr.v4[1] = b;
    addr.v4[2] = c;
    addr.v4[3] = d;
    return addr;
}

// outSize must stay below 64 for the sentinel check, and returning out.data() relies on
// IpAddrToText writing a terminator inside outSize.
std::string ToText(const IpAddr& addr, size_t outSize = 48)
{
    std::array<char, 64> out;
    out.fill('x');
    IpAddrToText(addr, out.data(), outSize);
    EXPECT_EQ(out[outSize], 'x') << "wrote past the output";
    return out.data();
}

struct TextCase {
    const char* text;
    IpAddr addr;
};

// Hex groups are printed in lowercase without leading zeros, and IPv4 in plain dotted decimal.
const TextCase kCanonicalForms[] = {
    {"fe80::1:2:3:4", V6({0xfe80, 0, 0, 0, 1, 2, 3, 4})},
    {"2001:db8::1:0:0:0:1", V6({0x2001, 0xdb8, 0, 1, 0, 0, 0, 1})},
    {"::1", V6({0, 0, 0, 0, 0, 0, 0, 1})},
    {"::", V6({0, 0, 0, 0, 0, 0, 0, 0})},
    {"fe80::", V6({0xfe80, 0, 0, 0, 0, 0, 0, 0})},
    {"1:2:3:4:5:6:7:8", V6({1, 2, 3, 4, 5, 6, 7, 8})},
    {"1::2:0:3:0:4:0", V6({1, 0, 2, 0, 3, 0, 4, 0})},
    {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", V6({0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff})},
    {"192.168.1.10", V4(192, 168, 1, 10)},
    {"0.0.0.0", V4(0, 0, 0, 0)},
    {"255.255.255.255", V4(255, 255, 255, 255)},
};

TEST(IpAddrToText, WritesTheSystemsTextForm)
{
    for (const auto& c : kCanonicalForms) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToText(c.addr), c.text);
    }
}

TEST(IpAddrToText, OtherFamiliesAndSmallOutputs)
{
    IpAddr other = V4(1, 2, 3, 4);
    other.family = 2;
    // An unknown family prints as empty text.
    EXPECT_EQ(ToText(other), "");
    // Output is cut to outSize minus one characters plus a terminator: 8 gives the 7 characters
    // "192.168", 5 gives "fe80", and 1 gives only the terminator.
    EXPECT_EQ(ToText(V4(192, 168, 1, 10), 8), "192.168");
    EXPECT_EQ(ToText(V6({0xfe80, 0, 0, 0, 1, 2, 3, 4}), 5), "fe80");
    EXPECT_EQ(ToText(V4(192, 168, 1, 10), 1), "");
}

TEST(IpAddrToTextW, MatchesTheNarrowForm)
{
    for (const auto& c : kCanonicalForms) {
        SCOPED_TRACE(c.text);
        std::array<char16_t, 64> out{};
        IpAddrToTextW(c.addr, out.data(), out.size());
        const std::string narrow = c.text;
        // The expected wide text widens each narrow character, which holds because the texts are
        // ASCII.
        EXPECT_EQ(std::u16string(out.data()), std::u16string(narrow.begin(), narrow.end()));
    }
}

TEST(IpAddrFromText, ReadsTheSystemsTextFormBack)
{
    for (const auto& c : kCanonicalForms) {
        SCOPED_TRACE(c.text);
        // Preset to a different v4 address so that any field a parse left untouched, including the
        // family, would show.
        IpAddr addr = V4(9, 9, 9, 9);
        EXPECT_TRUE(IpAddrFromText(c.text, &addr));
        EXPECT_TRUE(SameIpAddr(addr, c.addr));
    }
}

TEST(IpAddrFromText, OtherStandardForms)
{
    // Uppercase and zero-padded groups are accepted. A dotted tail fills the last two groups, with
    // 192.168 giving 0xc0a8 and 1.10 giving 0x010a. Zero-padded IPv4 octets read as decimal, so
    // 010 is 10.
    const TextCase cases[] = {
        {"FE80:0000:0000:0000:0001:0002:0003:0004", V6({0xfe80, 0, 0, 0, 1, 2, 3, 4})},
        {"2001:db8:0:0:1:0:0:1", V6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1})},
        {"::ffff:192.168.1.10", V6({0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x010a})},
        {"1:2:3:4:5:6:1.2.3.4", V6({1, 2, 3, 4, 5, 6, 0x0102, 0x0304})},
        {"1:2:3:4:5:6:7::", V6({1, 2, 3, 4, 5, 6, 7, 0})},
        {"::2:3:4:5:6:7:8", V6({0, 2, 3, 4, 5, 6, 7, 8})},
        {"010.001.000.009", V4(10, 1, 0, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        IpAddr addr;
        EXPECT_TRUE(IpAddrFromText(c.text, &addr));
        EXPECT_TRUE(SameIpAddr(addr, c.addr)) << ToText(addr);
    }
}

TEST(IpAddrFromText, InvalidTextGivesTheZeroAddressOfItsFamily)
{
    // Bad text still returns true: each text with a colon comes back as the zero IPv6 address, and
    // each without one as the zero IPv4 address. Rejected forms include a zone suffix, a trailing
    // space, a four-digit octet, and groups that are too many, too few or too wide.
    const TextCase cases[] = {
        {"1:::2", V6({})},
        {"1::2::3", V6({})},
        {"1:2:3:4:5:6:7:8:9", V6({})},
        {"1:2:3:4:5:6:7", V6({})},
        {"::1:2:3:4:5:6:7:8", V6({})},
        {"12345::", V6({})},
        {"g::", V6({})},
        {":1:2:3:4:5:6:7", V6({})},
        {"fe80::1%eth0", V6({})},
        {"1.2.3.4::", V6({})},
        {"::1.2.3", V6({})},
        {"256.1.1.1", V4(0, 0, 0, 0)},
        {"1.2.3", V4(0, 0, 0, 0)},
        {"1.2.3.4.5", V4(0, 0, 0, 0)},
        {"1.2.3.4 ", V4(0, 0, 0, 0)},
        {"0001.2.3.4", V4(0, 0, 0, 0)},
        {"a.b.c.d", V4(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Preset to non-zero groups so that the zeroing is visible.
        IpAddr addr = V6({9, 9, 9, 9, 9, 9, 9, 9});
        EXPECT_TRUE(IpAddrFromText(c.text, &addr));
        EXPECT_TRUE(SameIpAddr(addr, c.addr)) << ToText(addr);
    }
}

TEST(IpAddrFromText, EmptyAndAbsentText)
{
    IpAddr addr = V4(1, 2, 3, 4);
    // Null text fails and leaves the address as it was, while empty text succeeds.
    EXPECT_FALSE(IpAddrFromText(nullptr, &addr));
    EXPECT_TRUE(SameIpAddr(addr, V4(1, 2, 3, 4)));
    addr.family = kIpFamilyV6;
    EXPECT_TRUE(IpAddrFromText("", &addr));
    EXPECT_TRUE(SameIpAddr(addr, V4(1, 2, 3, 4))) << "family 0, bytes unchanged";
}

TEST(SameIpAddr, Table)
{
    IpAddr unknownA = V4(1, 2, 3, 4);
    unknownA.family = 7;
    const struct {
        const char* name;
        IpAddr a;
        IpAddr b;
        bool same;
    } cases[] = {
        {"equal v4", V4(1, 2, 3, 4), V4(1, 2, 3, 4), true},
        {"different v4", V4(1, 2, 3, 4), V4(1, 2, 3, 5), false},
        {"equal v6", V6({1, 0, 0, 0, 0, 0, 0, 2}), V6({1, 0, 0, 0, 0, 0, 0, 2}), true},
        {"different v6 in the last group", V6({1, 0, 0, 0, 0, 0, 0, 2}), V6({1, 0, 0, 0, 0, 0, 0, 3}), false},
        {"different families", V4(0, 0, 0, 0), V6({}), false},
        {"unknown family", unknownA, unknownA, false},
    };
    // An unknown family never compares equal, not even to itself, and zero addresses of different
    // families differ.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SameIpAddr(c.a, c.b), c.same);
    }
}

// The one strict parser: the ONVIF record step, Apply's field check and the CLI use it.
TEST(ParseIpv4, TextMustBeStrict)
{
    EXPECT_EQ(ParseIpv4("10.77.0.1"), (std::array<uint8_t, 4>{10, 77, 0, 1}));
    // Also rejected: a trailing dot, a trailing space and a four-digit octet.
    for (const char* bad : {"", "10.77.0", "10.77.0.256", "10.77.0.1.", "a.b.c.d", "10.77.0.1 ", "1000.1.1.1"})
        EXPECT_FALSE(ParseIpv4(bad)) << bad;
}

TEST(Ipv4FromText, EmptyOrAbsentTextLeavesBytesUnchanged)
{
    uint8_t bytes[4] = {1, 2, 3, 4};
    // Null and empty text return without touching the bytes; valid text overwrites all four.
    Ipv4FromText(nullptr, bytes);
    Ipv4FromText("", bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[3], 4);
    Ipv4FromText("10.77.0.5", bytes);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 77);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 5);
}

TEST(MacFromHexText, Table)
{
    struct Case {
        const char* text;
        std::array<uint8_t, 8> expected;
    };
    // Separators are skipped and hex digits are paired from the left. A short text is
    // right-aligned in the six MAC bytes, so "1234" fills bytes 4 and 5, and an odd final digit is
    // dropped, so "abc" gives 0xAB. Longer texts fill up to eight bytes and stop there. Unused
    // bytes up to the eighth come out zero rather than 0xEE, while the ninth is never written.
    const Case cases[] = {
        {"00-0F-FC-12-34-56", {0x00, 0x0F, 0xFC, 0x12, 0x34, 0x56, 0, 0}},
        {"00:0f:fc:12:34:56", {0x00, 0x0F, 0xFC, 0x12, 0x34, 0x56, 0, 0}},
        {"000FFC123456", {0x00, 0x0F, 0xFC, 0x12, 0x34, 0x56, 0, 0}},
        {"1234", {0, 0, 0, 0, 0x12, 0x34, 0, 0}},
        {"abc", {0, 0, 0, 0, 0, 0xAB, 0, 0}},
        {"1-2-3", {0, 0, 0, 0, 0, 0x12, 0, 0}},
        {"112233445566778899aa", {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {"11223344556677", {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0}},
        {"", {}},
        {"zz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::array<uint8_t, 9> out;
        out.fill(0xEE);
        MacFromHexText(c.text, out.data());
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8),
                  std::vector<uint8_t>(c.expected.begin(), c.expected.end()));
        EXPECT_EQ(out[8], 0xEE) << "wrote past the output";
    }
}

TEST(MacToNumber, BigEndianSixBytes)
{
    const uint8_t mac[6] = {0x00, 0x0F, 0xFC, 0x12, 0x34, 0x56};
    // The six bytes are read big-endian into the low 48 bits; a null pointer gives 0.
    EXPECT_EQ(MacToNumber(mac), 0x000FFC123456u);
    const uint8_t all[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(MacToNumber(all), 0xFFFFFFFFFFFFu);
    EXPECT_EQ(MacToNumber(nullptr), 0u);
}

}  // namespace
