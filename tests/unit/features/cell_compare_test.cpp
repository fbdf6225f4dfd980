#include <gtest/gtest.h>

#include "features/cell_compare.h"

namespace {

struct CompareCase {
    const char* a;
    const char* b;
    std::optional<int> expected;
};

TEST(CellCompare, ComparesNumbersDatesAndAddressesByValue)
{
    const CompareCase cases[] = {
        {"80", "8080", -1},
        {"10", "9", 1},
        {"9", "10", -1},
        {"007", "7", 0},
        {"", "0", 0},
        {"", "1", -1},
        {"", "", 0},
        {"31/12/2023", "01/02/2024", -1},
        {"01/02/2024", "31/12/2023", 1},
        {"02/01/2024", "01/02/2024", -1},  // the month decides before the day
        {"15/06/2020", "15/06/2020", 0},
        {"192.168.1.20", "192.168.1.3", 1},
        {"192.168.1.3", "192.168.1.20", -1},
        {"10.0.0.1", "9.255.255.255", 1},
        {"10.77.0.5", "10.77.0.5", 0},
        // The comparison stops where the shorter address-like text ends.
        {"10.20.30", "10.20.30.40", 0},
        {"0.0.0.0", "255.255.255.255", -1},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(CompareTypedCells(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(CellCompare, LeavesEverythingElseToTheTextComparison)
{
    const CompareCase cases[] = {
        {"fe80::1", "fe80::2", std::nullopt},
        {"DHCP", "Static IP", std::nullopt},
        {"80", "Static IP", std::nullopt},            // only one of them a number
        {"31/12/2023", "192.168.1.3", std::nullopt},  // different kinds
        {"1/2/2024", "01/02/2024", std::nullopt},     // not ten characters
        {"31-12-2023", "01-02-2024", std::nullopt},
        {"192.168.1.256", "192.168.1.3", std::nullopt},  // a number above 255
        {"300.1.1.1", "1.1.1.1", std::nullopt},
        {"1.2.3.4.5", "1.2.3.4", std::nullopt},         // four dots
        {"1.2.3", "1.2.3.4", std::nullopt},             // shorter than seven characters
        {"1000.100.100.100", "1.1.1.1", std::nullopt},  // longer than fifteen
        {"-1", "1", std::nullopt},
        {"1.5", "2", std::nullopt},
    };
    for (const CompareCase& c : cases)
        EXPECT_EQ(CompareTypedCells(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

}  // namespace
