/*
 * Checks the model-code tables and the network-mode text against fixed examples.
 * ModelSupportsUtf8Name and ModelClass are looked up for each code, and NetworkModeText reads four
 * mode bytes.
 */
#include <gtest/gtest.h>

#include "discovery/sq610/model_codes.h"
#include "discovery/sq610/network_mode.h"

namespace {

TEST(ModelCodes, Utf8NameSupportAndClassFollowTheCodeTables)
{
    // Most codes sit on either side of a range edge, such as 18 and 19 or 36 and 37, so that
    // moving a boundary by one breaks a case.
    const struct {
        uint32_t code;
        bool utf8Name;
        uint32_t modelClass;
    } cases[] = {
        {0, false, 11},       {18, false, 11},      {19, false, 19},       {23, false, 106},   {25, false, 107},
        {36, false, 107},     {37, true, 109},      {39, true, 109},       {40, false, 107},   {49, false, 49},
        {50, true, 109},      {57, true, 109},      {58, false, 107},      {63, true, 109},    {64, false, 107},
        {78, true, 109},      {79, false, 107},     {86, false, 107},      {87, true, 109},    {91, true, 109},
        {92, false, 92},      {100, false, 107},    {299, false, 107},     {300, true, 109},   {361, true, 109},
        {362, false, 29998},  {399, true, 109},     {400, false, 107},     {1200, false, 107}, {1201, false, 1201},
        {9981, false, 10001}, {9986, false, 10001}, {10001, false, 10001},
    };
    for (const auto& c : cases) {
        // The model code is streamed on failure because the loop alone does not say which row
        // failed.
        EXPECT_EQ(ModelSupportsUtf8Name(c.code), c.utf8Name) << "model " << c.code;
        EXPECT_EQ(ModelClass(c.code), c.modelClass) << "model " << c.code;
    }
}

TEST(NetworkModeText, ReadsTheFourModeBytes)
{
    // Each case gives four mode bytes and the exact text expected from NetworkModeText.
    const struct {
        uint8_t mode[4];
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0}, "ONVIF"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "Static IP"},
        {{0xFF, 0x00, 0x01, 0xFF}, "Static IP"},
        {{0xFF, 0xFF, 0x01, 0x01}, "DHCP"},
        {{0x00, 0xFF, 0x00, 0x00}, "DHCP"},
        {{0x01, 0x01, 0xFF, 0xFF}, "PPPOE"},
        {{0x00, 0x00, 0x00, 0x01}, "PPPOE"},
    };
    // The bytes are printed as ints, because uint8_t would stream as characters.
    for (const auto& c : cases)
        EXPECT_STREQ(NetworkModeText(c.mode), c.text)
            << int(c.mode[0]) << ' ' << int(c.mode[1]) << ' ' << int(c.mode[2]) << ' ' << int(c.mode[3]);
}

}  // namespace
