/*
 * Table-driven tests fix the behaviour of four text helpers: bounded escaping of a request path,
 * percent-encoding under two escape sets, percent-decoding with a byte limit, and lenient hex
 * parsing. Each loop sets a SCOPED_TRACE so a failure names its input. Output buffers are first
 * filled with 'x', so a write past the stated size or a missing terminator shows up.
 */
#include "comm/url_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EscapeRequestPath, Table)
{
    struct Case {
        const char* path;
        size_t outSize;
        const char* expected;
    };
    // Space, CR and LF become lowercase %xx escapes, while bytes above 0x7F, '?' and '%' pass
    // through unchanged. outSize counts the terminator, so size 4 leaves room for three
    // characters. For "/a b" that room holds "/a" but not "/a%20", and the escape is dropped
    // whole. Size 6 fits all five characters.
    const Case cases[] = {
        {"/cgi-bin/set?name=a b&x=1", 64, "/cgi-bin/set?name=a%20b&x=1"},
        {"a\r\nb", 64, "a%0d%0ab"},
        {"/\xE4\xB8\xAD/?%", 64, "/\xE4\xB8\xAD/?%"},
        {"", 64, ""},
        {"/a b", 4, "/a"},  // an escape is never cut in half
        {"/a b", 6, "/a%20"},
        {"/abc", 3, "/a"},
        {"/abc", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.outSize));
        char out[65];
        std::fill(std::begin(out), std::end(out), 'x');
        EscapeRequestPath(c.path, out, c.outSize);
        EXPECT_STREQ(out, c.expected);
        // out has 65 bytes, so out[outSize] exists even at size 64. Finding 'x' there shows
        // nothing was written at or past outSize.
        EXPECT_EQ(out[c.outSize], 'x') << "wrote past the output";
    }
}

TEST(PercentEncode, Table)
{
    struct Case {
        std::string bytes;
        PercentEscapes escapes;
        const char* expected;
    };
    // AllButUnreserved keeps only letters, digits and "-._~" and writes uppercase hex for
    // everything else, '/', '%' and high bytes included. ControlsSpacesPercent escapes only
    // control bytes, space, 0x7F and '%'. It leaves '!' and 0xE4 as they are, and because bytes is
    // a std::string, an embedded NUL reaches the encoder.
    const Case cases[] = {
        {"a&b#c=d e", PercentEscapes::AllButUnreserved, "a%26b%23c%3Dd%20e"},
        {"Az09-._~", PercentEscapes::AllButUnreserved, "Az09-._~"},
        {"\xD6\xD0/%", PercentEscapes::AllButUnreserved, "%D6%D0%2F%25"},
        {"Cam 1%\x7F\x1F\x21\xE4", PercentEscapes::ControlsSpacesPercent, "Cam%201%25%7F%1F!\xE4"},
        {std::string("a\0b", 3), PercentEscapes::ControlsSpacesPercent, "a%00b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(PercentEncode(c.bytes, c.escapes), c.expected);
    }
}

TEST(PercentDecode, Table)
{
    struct Case {
        const char* text;
        int maxCount;
        std::string expected;
        bool result;
    };
    // count is in and out: the byte limit on entry and the bytes written on return. An escape
    // counts as one byte, so "%41bc" with limit 1 gives "A". '%' with one character after it, or
    // before "zz", stays literal. "%x4" gives 0x04 and "%-1" gives 0. '+' stays '+'. The result is
    // false only when nothing is written.
    const Case cases[] = {
        {"a%41b", 16, "aAb", true},
        {"%zz", 16, "%zz", true},
        {"%4", 16, "%4", true},
        {"%41%42", 16, "AB", true},
        {"%x4", 16, "\x04", true},
        {"%0X", 16, std::string(1, '\0'), true},
        {"%4-", 16, "\x04", true},
        {"%-1", 16, std::string(1, '\0'), true},
        {"a+b%20c", 16, "a+b c", true},
        {"abcdef", 3, "abc", true},
        {"%41bc", 1, "A", true},
        {"abc", 0, "", false},
        {"", 16, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " max " + std::to_string(c.maxCount));
        char out[32];
        std::fill(std::begin(out), std::end(out), 'x');
        int count = c.maxCount;
        EXPECT_EQ(PercentDecode(c.text, out, &count), c.result);
        // ASSERT stops the case before a wrong count is used to build the compared string.
        ASSERT_EQ(count, static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::string(out, static_cast<size_t>(count)), c.expected);
        // A NUL follows the count bytes even when count is 0, so out needs room for the limit plus
        // one.
        EXPECT_EQ(out[count], 0);
    }
}

TEST(HexToInt, Table)
{
    struct Case {
        const char* text;
        unsigned expected;
    };
    // Digits are read in either case until the first non-hex character ("ffg1" gives 0xff, "-1"
    // gives 0). An 'x' or 'X' discards the digits before it, so "0x1F" gives 0x1f and "1x2" gives
    // 2.
    const Case cases[] = {
        {"1f", 0x1f},    {"1F", 0x1f},   {"0x1F", 0x1f}, {"X7", 7}, {"1x2", 2},
        {"12-34", 0x12}, {"ffg1", 0xff}, {"", 0},        {"-1", 0}, {"deadBEEF", 0xdeadbeef},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexToInt(c.text), c.expected);
    }
}

}  // namespace
