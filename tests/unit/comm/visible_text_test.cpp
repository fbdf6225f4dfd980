#include "comm/visible_text.h"

#include <gtest/gtest.h>

namespace {

TEST(VisibleText, ControlCharactersBecomeEscapesAndTheRestStays)
{
    struct Case {
        std::string in;
        const char* out;
    };
    const Case cases[] = {
        {"Lobby Cam", "Lobby Cam"},
        {"\x1b]0;owned\x07"
         "Cam",
         "\\x1b]0;owned\\x07Cam"},                                 // a title change and a bell
        {"Cam\r\nudp_ip=6.6.6.6", "Cam\\x0d\\x0audp_ip=6.6.6.6"},  // a forged log line
        {"a\tb\x7f", "a\\x09b\\x7f"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},                            // C1 CSI
        {"录像机 \xc2\xa0x", "录像机 \xc2\xa0x"},  // UTF-8 beyond the C1 range stays
        {"\xc2", "\xc2"},                          // a cut sequence is no control
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisibleText(c.in), c.out) << c.out;
}

}  // namespace
