/*
 * Checks the fixed discovery request from BuildDiscoveryRequest. It is 512 bytes that start with
 * SQ610, followed by a chain of type-length elements whose values are all zero, then zero padding.
 */
#include <gtest/gtest.h>

#include "discovery/sq610/sq610_codec.h"

namespace {

TEST(DiscoveryRequest, ListsEveryFieldWithZeroValuesAndEndsAt243)
{
    // The request is taken by reference and never changed by the test.
    const Sq610Command& request = BuildDiscoveryRequest();
    ASSERT_EQ(request.size(), 512u);
    EXPECT_EQ(std::string(request.begin(), request.begin() + 5), "SQ610");

    struct Header {
        size_t offset;
        uint8_t tag;
        uint8_t length;
    };
    // Each element starts right where the last one ended, at offset + 2 + length; for example 5 +
    // 2 + 40 = 47 and 47 + 2 + 40 = 89.
    const Header headers[] = {{5, 0x20, 40},   {47, 0x40, 40}, {89, 0x10, 6},  {97, 0x21, 32}, {131, 0x11, 4},
                              {137, 0x12, 4},  {143, 0x13, 4}, {149, 0x14, 5}, {156, 0x1F, 4}, {162, 0x22, 32},
                              {196, 0x23, 32}, {230, 0x24, 5}, {237, 0x25, 4}};
    size_t expectedNext = 5;
    for (const Header& h : headers) {
        SCOPED_TRACE("element at offset " + std::to_string(h.offset));
        // Checks the table's own chain too, so an offset typed wrong in the table shows up as a
        // failure.
        ASSERT_EQ(h.offset, expectedNext);
        EXPECT_EQ(request[h.offset], h.tag);
        EXPECT_EQ(request[h.offset + 1], h.length);
        for (size_t i = 0; i < h.length; ++i)
            EXPECT_EQ(request[h.offset + 2 + i], 0) << "value byte " << i;
        expectedNext = h.offset + 2 + h.length;
    }
    // The last element, at 237 with length 4, ends at 237 + 2 + 4 = 243, where the padding begins.
    EXPECT_EQ(expectedNext, 243u);
    for (size_t i = 243; i < request.size(); ++i)
        ASSERT_EQ(request[i], 0) << "padding byte " << i;
}

}  // namespace
