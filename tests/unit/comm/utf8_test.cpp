#include "comm/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Cuts never leave half a character: the panel's fields, Apply's inputs and the product
// title all go through these two.
TEST(CutUnits, NeverEndsInTheFirstHalfOfAPair)
{
    const std::u16string pair = u"ab\U0001F600c";  // a, b, high, low, c
    struct Case {
        size_t maxUnits;
        std::u16string expected;
    };
    const Case cases[] = {{0, u""}, {2, u"ab"}, {3, u"ab"}, {4, u"ab\U0001F600"}, {5, pair}, {9, pair}};
    for (const Case& c : cases)
        EXPECT_EQ(CutUnits(pair, c.maxUnits), c.expected) << c.maxUnits;
    EXPECT_EQ(CutUnits(u"\xD800", 1), u"\xD800");  // nothing is cut, so nothing is dropped
}

TEST(CutUtf8, NeverEndsInsideACharacter)
{
    const std::string text = "a\xE4\xB8\xAD"
                             "b";  // a, three-byte character, b
    struct Case {
        size_t maxBytes;
        std::string expected;
    };
    const Case cases[] = {{0, ""}, {1, "a"}, {2, "a"}, {3, "a"}, {4, "a\xE4\xB8\xAD"}, {5, text}, {8, text}};
    for (const Case& c : cases)
        EXPECT_EQ(CutUtf8(text, c.maxBytes), c.expected) << c.maxBytes;
}

}  // namespace
