/*
 * Tests DecodeCharacterReferences, which rewrites named, decimal and hex character references as
 * UTF-8 in the text's own buffer and returns the new length, together with the named-reference
 * table behind it. A reference that cannot be decoded is left exactly as typed. Each name in the
 * table is round-tripped through EncodeUtf8 and the decoder, and a spread of names is looked up
 * directly by code point.
 */
#include "comm/character_references.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "comm/named_character_references.h"
#include "comm/utf8.h"

namespace {

std::string Decode(std::string text)
{
    // The returned length must equal strlen of the result, so the decoder has put a terminator
    // right after the decoded text.
    const size_t length = DecodeCharacterReferences(text.data());
    EXPECT_EQ(length, std::strlen(text.c_str()));
    text.resize(length);
    return text;
}

TEST(DecodeCharacterReferences, Table)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Leading zeros, an uppercase X and hex digits in either case are accepted. Names are matched
    // exactly. A value past 0x10FFFF, a value that overflows, zero and surrogates all stay
    // undecoded. In "&&&&amp;&", only "&amp;" is a complete reference.
    const Case cases[] = {
        {"&lt;a&gt;", "<a>"},
        {"&amp;amp;", "&amp;"},
        {"&#65;&#x42;", "AB"},
        {"&#X43;&#x6a;", "Cj"},
        {"&#000065;", "A"},
        {"&quot;x&apos;", "\"x'"},
        {"&nbsp;", "\xC2\xA0"},
        {"&euro;", "\xE2\x82\xAC"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
        {"&#128512;", "\xF0\x9F\x98\x80"},
        {"&unknown;", "&unknown;"},
        {"a & b", "a & b"},
        {"&lt", "&lt"},
        {"&LT;", "&LT;"},  // names are case-sensitive
        {"&Lt;", "&Lt;"},
        {"&a&lt;", "&a<"},  // the reference ends at the next ";"
        {"&lt ;", "&lt ;"},
        {"&;", "&;"},
        {"&#;", "&#;"},
        {"&#x;", "&#x;"},
        {"&#12a;", "&#12a;"},
        {"&#x12g;", "&#x12g;"},
        {"&#-1;", "&#-1;"},
        {"&#x110000;", "&#x110000;"},
        {"&#1114112;", "&#1114112;"},
        {"&#99999999999999999999;", "&#99999999999999999999;"},
        {"&#0;", "&#0;"},          // would cut the text short
        {"&#xD800;", "&#xD800;"},  // a surrogate has no UTF-8 form
        {"&#57343;", "&#57343;"},
        {"", ""},
        {"&&&&amp;&", "&&&&&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Decode(c.text), c.expected);
    }
}

TEST(NamedCharacterReferences, EveryNameDecodesToItsCharacter)
{
    const auto references = NamedCharacterReferences();
    // The table must hold exactly 253 entries, with no name repeated.
    ASSERT_EQ(references.size(), 253u);
    std::set<std::string_view> names;
    for (const auto& reference : references) {
        SCOPED_TRACE(std::string(reference.name));
        EXPECT_TRUE(names.insert(reference.name).second) << "duplicate name";
        char bytes[kMaxUtf8Bytes];
        const size_t count = EncodeUtf8(reference.codePoint, bytes);
        ASSERT_GT(count, 0u);
        // The brackets show that decoding replaces only the reference and leaves its neighbours
        // alone.
        const std::string text = "[&" + std::string(reference.name) + ";]";
        EXPECT_EQ(Decode(text), "[" + std::string(bytes, count) + "]");
    }
}

TEST(NamedCharacterReferences, SpotChecksAcrossTheThreeSets)
{
    struct Case {
        const char* name;
        char32_t codePoint;
    };
    const Case cases[] = {
        {"iexcl", 0xA1},   {"yuml", 0xFF},      {"THORN", 0xDE},    {"fnof", 0x192},     {"Omega", 0x3A9},
        {"sigmaf", 0x3C2}, {"thetasym", 0x3D1}, {"piv", 0x3D6},     {"alefsym", 0x2135}, {"crarr", 0x21B5},
        {"sdot", 0x22C5},  {"lang", 0x2329},    {"rang", 0x232A},   {"loz", 0x25CA},     {"diams", 0x2666},
        {"OElig", 0x152},  {"Yuml", 0x178},     {"circ", 0x2C6},    {"tilde", 0x2DC},    {"thinsp", 0x2009},
        {"rlm", 0x200F},   {"bdquo", 0x201E},   {"permil", 0x2030}, {"rsaquo", 0x203A},  {"euro", 0x20AC},
        {"apos", 0x27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto codePoint = FindNamedCharacterReference(c.name);
        ASSERT_TRUE(codePoint.has_value());
        EXPECT_EQ(static_cast<uint32_t>(*codePoint), static_cast<uint32_t>(c.codePoint));
    }
    // The lookup is case-sensitive, and an empty name matches nothing.
    EXPECT_FALSE(FindNamedCharacterReference("Apos").has_value());
    EXPECT_FALSE(FindNamedCharacterReference("").has_value());
}

}  // namespace
