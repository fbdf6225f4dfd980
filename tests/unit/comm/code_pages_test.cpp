/*
 * Tests conversions between UTF-16 and CP1252 ("Ansi"), GBK and UTF-8, and the AppendTruncated
 * helper. Each converter is given an output size and a limit. When text does not fit, it is cut on
 * a character boundary and "..." is added, leaving room for the terminator. Outputs are pre-filled
 * with 'x', and the slot at the given size must still hold 'x' afterwards, which shows nothing was
 * written past the end. Results are compared as hex, so a failure shows the exact bytes. The last
 * tests cover null and empty arguments and calls from several threads at once.
 */
#include "comm/code_pages.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// "中文测试" in UTF-8, GBK and UTF-16.
const std::string kChineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95";
const std::string kChineseGbk = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4";
const std::u16string kChineseWide = u"\u4E2D\u6587\u6D4B\u8BD5";

// Prints each byte as two hex digits and a space; digits holds those three characters and the NUL.
std::string Hex(const std::string& bytes)
{
    std::string out;
    char digits[4];
    for (const char c : bytes) {
        std::snprintf(digits, sizeof(digits), "%02X ", static_cast<unsigned char>(c));
        out += digits;
    }
    return out;
}

std::string Hex(const std::u16string& text)
{
    std::string out;
    // Five characters ("XXXX ") and a NUL fit in eight.
    char digits[8];
    for (const char16_t c : text) {
        std::snprintf(digits, sizeof(digits), "%04X ", static_cast<unsigned>(c));
        out += digits;
    }
    return out;
}

// Reads only up to the first zero, so the comparison also checks where the terminator was written.
template <size_t N> std::string Text(const std::array<char, N>& out)
{
    return std::string(out.data());
}

template <size_t N> std::u16string Text(const std::array<char16_t, N>& out)
{
    return std::u16string(out.data());
}

TEST(AppendTruncated, Table)
{
    struct Case {
        const char* dest;
        size_t destSize;
        const char* text;
        std::string expected;
    };
    // "ab" plus "cdefg" is 7 characters and fits in 8 with its NUL. With "cdefgh", 8 characters
    // would need 9 bytes, so 4 characters are kept before "...". Sizes 4, 3 and 1 keep "...", ".."
    // and "".
    const Case cases[] = {
        {"ab", 8, "cd",
         "ab"
         "cd"},
        {"ab", 8, "cdefg", "abcdefg"},
        {"ab", 8, "cdefgh", "abcd..."},
        {"", 8, "0123456789", "0123..."},
        {"abcdefg", 8, "x", "abcd..."},
        {"abcdefg", 8, "", "abcdefg"},
        {"", 4, "abcd", "..."},
        {"", 3, "abcd", ".."},
        {"", 1, "abcd", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dest) + " + " + c.text + " in " + std::to_string(c.destSize));
        std::array<char, 16> dest;
        dest.fill('x');
        // Copies the terminator as well, so dest starts as a proper string followed by 'x' bytes.
        std::copy(c.dest, c.dest + std::strlen(c.dest) + 1, dest.begin());
        AppendTruncated(dest.data(), c.destSize, c.text);
        EXPECT_EQ(Text(dest), c.expected);
        EXPECT_EQ(dest[c.destSize], 'x') << "wrote past the destination";
        // The last byte of the destination is zero even when the text ends earlier.
        EXPECT_EQ(dest[c.destSize - 1], 0);
    }
}

TEST(AppendTruncated, DestThatAlreadyFillsItsSizeIsLeftAlone)
{
    // No terminator within the size, so there is no end to append after, and the bytes stay as
    // they were.
    std::array<char, 4> dest = {'a', 'b', 'c', 'd'};
    AppendTruncated(dest.data(), dest.size(), "e");
    EXPECT_EQ(std::string(dest.data(), dest.size()), "abcd");
}

// The char16_t version follows the same rule: "a" plus 3 characters and "..." fill 7 of 8 units.
TEST(AppendTruncated, WideTwin)
{
    std::array<char16_t, 8> dest{u'a', 0};
    AppendTruncated(dest.data(), dest.size(), u"bcdefghij");
    EXPECT_EQ(Text(dest), u"abcd...");
}

TEST(WideToAnsi, Table)
{
    struct Case {
        const char* name;
        std::u16string text;
        int outSize;
        int limit;
        std::string expected;
    };
    // Characters CP1252 cannot hold become '?', and a surrogate pair becomes a single '?'. For a
    // ten-character text, limits 0, 8 and 11 keep it whole, while 9 and 10 empty it.
    const Case cases[] = {
        {"plain", u"camera 1", 32, 0, "camera 1"},
        {"euro", u"\u20AC5", 32, 0,
         "\x80"
         "5"},
        {"latin-1", u"caf\u00E9", 32, 0, "caf\xE9"},
        {"CP1252 holes map to themselves", u"\u0081\u008D\u008F\u0090\u009D", 32, 0, "\x81\x8D\x8F\x90\x9D"},
        {"unmappable", u"a\u4E2Db", 32, 0, "a?b"},
        {"surrogate pair is one character", u"a\U0001F600b", 32, 0, "a?b"},
        {"lone surrogate",
         u"a\xD800"
         u"b",
         32, 0, "a?b"},
        {"cut", u"0123456789", 8, 0, "0123..."},
        {"exact fit", u"0123456", 8, 0, "0123456"},
        {"limit 8 is no limit", u"0123456789", 32, 8, "0123456789"},
        {"limit above length", u"0123456789", 32, 11, "0123456789"},
        {"limit equal to length", u"0123456789", 32, 10, ""},
        {"limit below length", u"0123456789", 32, 9, ""},
        {"empty", u"", 32, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<char, 40> out;
        out.fill('x');
        WideToAnsi(out.data(), c.text.c_str(), c.outSize, c.limit);
        EXPECT_EQ(Hex(Text(out)), Hex(c.expected));
        EXPECT_EQ(out[static_cast<size_t>(c.outSize)], 'x') << "wrote past the output";
    }
}

TEST(AnsiToWide, Table)
{
    struct Case {
        const char* name;
        std::string text;
        int outChars;
        int limit;
        std::u16string expected;
    };
    // The "holes" are bytes CP1252 assigns no character; they come back as the same code units.
    const Case cases[] = {
        {"euro", "\x80", 32, 0, u"\u20AC"},
        {"latin-1", "caf\xE9", 32, 0, u"caf\u00E9"},
        {"CP1252 holes map to themselves", "\x81\x8D\x8F\x90\x9D", 32, 0, u"\u0081\u008D\u008F\u0090\u009D"},
        {"CP1252 upper half", "\x8A\x9F\xFF", 32, 0, u"\u0160\u0178\u00FF"},
        {"cut", "0123456789", 8, 0, u"0123..."},
        {"limit equal to length", "0123456789", 32, 10, u""},
        {"limit above length", "0123456789", 32, 11, u"0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<char16_t, 40> out;
        out.fill(u'x');
        AnsiToWide(out.data(), c.text.c_str(), c.outChars, c.limit);
        EXPECT_EQ(Hex(Text(out)), Hex(c.expected));
        EXPECT_EQ(out[static_cast<size_t>(c.outChars)], u'x') << "wrote past the output";
    }
}

// Every byte except zero is converted and back again; equal lengths show one code unit per byte.
TEST(AnsiRoundTrip, EveryByteSurvives)
{
    std::string all;
    for (int byte = 1; byte < 256; ++byte) {
        all.push_back(static_cast<char>(byte));
    }
    std::array<char16_t, 300> wide;
    AnsiToWide(wide.data(), all.c_str(), static_cast<int>(wide.size()), 0);
    ASSERT_EQ(Text(wide).size(), all.size());
    std::array<char, 300> back;
    WideToAnsi(back.data(), wide.data(), static_cast<int>(back.size()), 0);
    EXPECT_EQ(Hex(Text(back)), Hex(all));
}

TEST(WideToGbk, Table)
{
    struct Case {
        const char* name;
        std::u16string text;
        int outSize;
        int limit;
        std::string expected;
    };
    // -1 means no limit here, while 0 and a limit equal to the length both give "". Size 8 fits
    // two 2-byte characters and "..." (7 bytes and a NUL). Size 7 fits only one character, because
    // two would leave no room for the terminator.
    const Case cases[] = {
        {"chinese", kChineseWide, 32, -1, kChineseGbk},
        {"mixed", u"IPC-\u4E2D", 32, -1, "IPC-\xD6\xD0"},
        {"euro", u"\u20AC", 32, -1, "\x80"},
        {"unmappable", u"a\U0001F600b", 32, -1, "a?b"},
        {"cut at a character boundary", kChineseWide, 8, -1, "\xD6\xD0\xCE\xC4..."},
        {"cut never splits a double byte", kChineseWide, 7, -1, "\xD6\xD0..."},
        {"limit is literal", u"abcdef", 32, 6, ""},
        {"limit above length", u"abcdef", 32, 7, "abcdef"},
        {"zero limit is literal too", u"abc", 32, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<char, 40> out;
        out.fill('x');
        WideToGbk(out.data(), c.text.c_str(), c.outSize, c.limit);
        EXPECT_EQ(Hex(Text(out)), Hex(c.expected));
        EXPECT_EQ(out[static_cast<size_t>(c.outSize)], 'x') << "wrote past the output";
    }
}

TEST(Utf8ToWide, Table)
{
    struct Case {
        const char* name;
        std::string text;
        int outChars;
        int limit;
        std::u16string expected;
    };
    // Each bad byte becomes U+FFFD: two for the overlong form, three for the encoded surrogate. At
    // size 6, "a", the pair and "..." would use all six units and leave none for the terminator,
    // so the pair is dropped as a whole.
    const Case cases[] = {
        {"chinese", kChineseUtf8, 32, 0, kChineseWide},
        {"surrogate pair",
         "a\xF0\x9F\x98\x80"
         "b",
         32, 0,
         u"a\xD83D\xDE00"
         u"b"},
        {"invalid byte",
         "a\xFF"
         "b",
         32, 0,
         u"a\xFFFD"
         u"b"},
        {"truncated sequence",
         "\xE2\x82"
         "A",
         32, 0,
         u"\xFFFD"
         u"A"},
        {"overlong form", "\xC0\xAF", 32, 0, u"\xFFFD\xFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", 32, 0, u"\xFFFD\xFFFD\xFFFD"},
        {"cut keeps surrogate pairs whole",
         "a\xF0\x9F\x98\x80"
         "bcdef",
         6, 0, u"a..."},
        {"limit equal to length is allowed", "0123456789", 32, 10, u"0123456789"},
        {"limit below length", "0123456789", 32, 9, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<char16_t, 40> out;
        out.fill(u'x');
        Utf8ToWide(out.data(), c.text.c_str(), c.outChars, c.limit);
        EXPECT_EQ(Hex(Text(out)), Hex(c.expected));
        EXPECT_EQ(out[static_cast<size_t>(c.outChars)], u'x') << "wrote past the output";
    }
}

TEST(WideToUtf8, Table)
{
    struct Case {
        const char* name;
        std::u16string text;
        int outSize;
        int limit;
        std::string expected;
    };
    // Each é takes 2 bytes. Size 8 holds two and "..." (7 bytes and a NUL); size 7 holds only one.
    // A lone surrogate becomes U+FFFD, which is EF BF BD in UTF-8.
    const Case cases[] = {
        {"chinese", kChineseWide, 32, 0, kChineseUtf8},
        {"surrogate pair", u"\xD83D\xDE00", 32, 0, "\xF0\x9F\x98\x80"},
        {"lone surrogate", u"a\xDC00", 32, 0, "a\xEF\xBF\xBD"},
        {"cut at a character boundary", u"\u00E9\u00E9\u00E9\u00E9\u00E9", 8, 0, "\xC3\xA9\xC3\xA9..."},
        {"cut never splits a character", u"\u00E9\u00E9\u00E9\u00E9\u00E9", 7, 0, "\xC3\xA9..."},
        {"limit equal to length is allowed", u"0123456789", 32, 10, "0123456789"},
        {"limit below length", u"0123456789", 32, 9, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<char, 40> out;
        out.fill('x');
        WideToUtf8(out.data(), c.text.c_str(), c.outSize, c.limit);
        EXPECT_EQ(Hex(Text(out)), Hex(c.expected));
        EXPECT_EQ(out[static_cast<size_t>(c.outSize)], 'x') << "wrote past the output";
    }
}

TEST(TwoStepConversions, AnsiAndGbkToUtf8)
{
    std::array<char, 32> out;
    AnsiToUtf8(out.data(), "\x80 caf\xE9", static_cast<int>(out.size()));
    EXPECT_EQ(Hex(Text(out)), Hex(std::string("\xE2\x82\xAC caf\xC3\xA9")));

    GbkToUtf8(out.data(), kChineseGbk.c_str(), static_cast<int>(out.size()));
    EXPECT_EQ(Hex(Text(out)), Hex(kChineseUtf8));

    // Two Chinese characters take 6 UTF-8 bytes, plus "..." and a NUL, which is exactly 10.
    GbkToUtf8(out.data(), kChineseGbk.c_str(), 10);
    EXPECT_EQ(Hex(Text(out)), Hex(std::string("\xE4\xB8\xAD\xE6\x96\x87...")));

    // Bytes GBK cannot decode, a lead byte without its trail byte among them.
    GbkToUtf8(out.data(),
              "a\xFF"
              "b\xD6",
              static_cast<int>(out.size()));
    EXPECT_EQ(Hex(Text(out)), Hex(std::string("a\xEF\xBF\xBD"
                                              "b\xEF\xBF\xBD")));

    // Set so that an empty input must overwrite it with the terminator.
    out[0] = 'x';
    AnsiToUtf8(out.data(), "", static_cast<int>(out.size()));
    EXPECT_EQ(out[0], 0);
}

TEST(TwoStepConversions, Utf8ToGbk)
{
    // Utf8ToGbk takes no size argument; it writes into a buffer of kUtf8ToGbkOutSize, and the
    // sentinel after that must stay 'x'.
    std::array<char, kUtf8ToGbkOutSize + 1> out;
    out.fill('x');
    Utf8ToGbk(out.data(), kChineseUtf8.c_str());
    EXPECT_EQ(Hex(Text(out)), Hex(kChineseGbk));

    Utf8ToGbk(out.data(), std::string(31, 'a').c_str());
    EXPECT_EQ(Text(out), std::string(31, 'a'));

    // 31 'a's convert, but 32 give an empty result.
    Utf8ToGbk(out.data(), std::string(32, 'a').c_str());
    EXPECT_EQ(Text(out), "");

    // 31 characters of two GBK bytes each are cut on a character boundary.
    std::string longChinese;
    for (int i = 0; i < 31; ++i) {
        longChinese += "\xE4\xB8\xAD";
    }
    Utf8ToGbk(out.data(), longChinese.c_str());
    std::string expected;
    // 14 two-byte characters make 28 bytes, and "..." brings that to 31 before the terminator.
    for (int i = 0; i < 14; ++i) {
        expected += "\xD6\xD0";
    }
    EXPECT_EQ(Hex(Text(out)), Hex(expected + "..."));
    EXPECT_EQ(out[kUtf8ToGbkOutSize], 'x') << "wrote past the output";
}

TEST(TwoStepConversions, GbkRoundTrip)
{
    std::array<char, 64> gbk;
    Utf8ToGbk(gbk.data(), kChineseUtf8.c_str());
    std::array<char, 64> utf8;
    GbkToUtf8(utf8.data(), gbk.data(), static_cast<int>(utf8.size()));
    EXPECT_EQ(Text(utf8), kChineseUtf8);
}

TEST(TextToCString, Table)
{
    std::u16string out = u"old";
    // The flag selects the input form: true reads UTF-8, false reads single bytes as CP1252.
    EXPECT_TRUE(TextToCString(kChineseUtf8.c_str(), out, true));
    EXPECT_EQ(out, kChineseWide);

    EXPECT_TRUE(TextToCString("caf\xE9", out, false));
    EXPECT_EQ(out, u"caf\u00E9");

    // Empty input returns false and clears the output.
    EXPECT_FALSE(TextToCString("", out, true));
    EXPECT_EQ(out, u"");

    const std::string longest(kTextToStringMaxBytes, 'a');
    EXPECT_TRUE(TextToCString(longest.c_str(), out, true));
    EXPECT_EQ(out.size(), kTextToStringMaxBytes);

    const std::string tooLong(kTextToStringMaxBytes + 1, 'a');
    // One byte past kTextToStringMaxBytes is refused, and the output is cleared again.
    EXPECT_FALSE(TextToCString(tooLong.c_str(), out, false));
    EXPECT_EQ(out, u"");
}

TEST(CodePages, NullAndEmptyOutputsAreSafe)
{
    // A null output is ignored. A zero size leaves the output untouched. A null text writes an
    // empty string.
    WideToAnsi(nullptr, u"abc", 8, 0);
    WideToUtf8(nullptr, u"abc", 8, 0);
    std::array<char, 4> out = {'x', 'x', 'x', 'x'};
    WideToAnsi(out.data(), u"abc", 0, 0);
    EXPECT_EQ(out[0], 'x');
    WideToAnsi(out.data(), nullptr, 4, 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(WideLength(nullptr), 0u);
    // WideLength counts UTF-16 units, so the pair after 'a' counts as two, for 3 in all.
    EXPECT_EQ(WideLength(u"a\U0001F600"), 3u);
}

TEST(CodePages, ConvertersWorkOnManyThreadsAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::vector<std::thread> threads;
    // Each thread counts only its own failures, so no two threads write to the same counter.
    std::array<int, kThreads> failures{};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                std::array<char, 32> gbk;
                WideToGbk(gbk.data(), kChineseWide.c_str(), static_cast<int>(gbk.size()), -1);
                std::array<char16_t, 32> ansi;
                AnsiToWide(ansi.data(), "\x80", static_cast<int>(ansi.size()), 0);
                // Every round on every thread must give the same results a single thread gets.
                if (Text(gbk) != kChineseGbk || Text(ansi) != u"\u20AC") {
                    ++failures[static_cast<size_t>(t)];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << "thread " << t;
    }
}

}  // namespace
