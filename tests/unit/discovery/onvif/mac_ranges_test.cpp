/*
 * Tests the MAC range tables. ParseMacRanges reads INI-like text in which [MakerMacRanges] and
 * [RecorderFamilyMacRanges] hold "first-MAC count" lines. LoadMacRanges does the same for a file
 * and returns an empty optional when the file cannot be read. MacInRanges checks a six-byte MAC
 * against a table, taking each range as first up to but not including first plus count. Local
 * helpers turn 48-bit numbers into MACs and count ranges of a given size.
 */
#include <gtest/gtest.h>

#include "discovery/onvif/mac_ranges.h"
#include "support/onvif_fakes.h"

namespace {

// Writes the six bytes high-order first, so 0x0A7B21100000 becomes 0A 7B 21 10 00 00. Bits above
// 48 are dropped.
MacAddress MacOf(uint64_t value)
{
    MacAddress mac{};
    for (int i = 5; i >= 0; --i, value >>= 8)
        mac[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
    return mac;
}

// Counts the ranges whose size equals count exactly.
uint64_t Total(const std::vector<MacRange>& ranges, uint64_t count)
{
    return static_cast<uint64_t>(
        std::count_if(ranges.begin(), ranges.end(), [count](const MacRange& r) { return r.count == count; }));
}

}  // namespace

TEST(MacRanges, ShippedFileHoldsTheMakersBlocksAndTheRecorderFamily)
{
    const auto tables = LoadMacRanges(TAVRIN_MAC_RANGES_FILE);
    ASSERT_TRUE(tables);
    // Ten maker ranges: six of 16777216 (a full low 24 bits) plus one each of the four sizes in
    // the loop below.
    EXPECT_EQ(tables->makerMacRanges.size(), 10u);
    EXPECT_EQ(Total(tables->makerMacRanges, 16777216), 6u);
    for (uint64_t count : {65536u, 32000u, 3840u, 4096u})
        EXPECT_EQ(Total(tables->makerMacRanges, count), 1u) << count;
    ASSERT_EQ(tables->recorderFamilyMacRanges.size(), 2u);
    EXPECT_EQ(tables->recorderFamilyMacRanges[0].count, 65536u);
    EXPECT_EQ(tables->recorderFamilyMacRanges[1].count, 8192u);
    // The recorder family lies inside one of the maker's ranges, as do the test MACs.
    for (const MacRange& range : tables->recorderFamilyMacRanges) {
        // Checking both the first and the last address of each recorder range shows the whole
        // range sits inside the maker table.
        EXPECT_TRUE(MacInRanges(MacOf(range.first).data(), tables->makerMacRanges));
        EXPECT_TRUE(MacInRanges(MacOf(range.first + range.count - 1).data(), tables->makerMacRanges));
    }
    EXPECT_TRUE(MacInRanges(kMakerMac.data(), tables->makerMacRanges));
    EXPECT_TRUE(MacInRanges(kRecorderMac.data(), tables->recorderFamilyMacRanges));
    EXPECT_FALSE(MacInRanges(kOtherVendorMac.data(), tables->makerMacRanges));
}

TEST(MacRanges, RangeEndsAreExact)
{
    const MacRangeTables tables = ParseMacRanges("[MakerMacRanges]\n0A-7B-21-10-00-00 32000\n");
    const uint64_t first = 0x0A7B21100000;
    EXPECT_FALSE(MacInRanges(MacOf(first - 1).data(), tables.makerMacRanges));
    EXPECT_TRUE(MacInRanges(MacOf(first).data(), tables.makerMacRanges));
    // 32000 addresses run from first to first + 31999, so the neighbours on both sides fall
    // outside.
    EXPECT_TRUE(MacInRanges(MacOf(first + 31999).data(), tables.makerMacRanges));
    EXPECT_FALSE(MacInRanges(MacOf(first + 32000).data(), tables.makerMacRanges));
}

TEST(MacRanges, BadLinesAndOtherSectionsAreSkipped)
{
    // Lines before any section or under [Notes] are ignored. So are ';' and '#' comments, blank
    // lines and CRLF endings. Colons and lowercase hex are accepted. A short MAC, a zero or
    // negative count, a trailing token, or a count that runs past FF-FF-FF-FF-FF-FF rejects the
    // line. Surrounding spaces are allowed. That leaves two maker ranges.
    const MacRangeTables tables = ParseMacRanges("00-00-00-00-00-01 5\n"  // before any section
                                                 "[MakerMacRanges]\r\n"
                                                 "; note\n# note\n\n"
                                                 "0a:7a:10:00:00:00 16777216\r\n"
                                                 "0A-7A-1 16\n"
                                                 "0A-7A-10-00-00-00 0\n"
                                                 "0A-7A-10-00-00-00 -5\n"
                                                 "0A-7A-10-00-00-00 5 extra\n"
                                                 "FF-FF-FF-FF-FF-FF 2\n"  // runs past the last address
                                                 "FF-FF-FF-FF-FF-FF 1\n"
                                                 "[Notes]\n"
                                                 "0B-00-00-00-00-00 1\n"
                                                 "[RecorderFamilyMacRanges]\n"
                                                 "  0A-7A-13-50-00-00   65536  \n");
    ASSERT_EQ(tables.makerMacRanges.size(), 2u);
    EXPECT_EQ(tables.makerMacRanges[0].first, 0x0A7A10000000u);
    EXPECT_EQ(tables.makerMacRanges[1].first, 0xFFFFFFFFFFFFu);
    ASSERT_EQ(tables.recorderFamilyMacRanges.size(), 1u);
    EXPECT_EQ(tables.recorderFamilyMacRanges[0].count, 65536u);
}

TEST(MacRanges, MissingFileIsReported)
{
    // A missing path yields an empty optional rather than empty tables.
    EXPECT_FALSE(LoadMacRanges("/nonexistent/mac_ranges.ini"));
}
