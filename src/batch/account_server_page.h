#pragma once
// What a fresh device's server page says about its first account: whether one is set
// ("pa="), which password rule the device enforces ("ss=") and, for cameras, the major
// software version ("Software Version=8.2.1" gives 8). The page is outside input: any text,
// any length.

#include <optional>
#include <string_view>

struct AccountPageFacts {
    bool answered200 = false;  // "200 OK" somewhere, any letter case
    std::optional<char> pa;    // the character after "pa=" (none when absent or at the end)
    std::optional<char> ss;    // the character after "ss="
    int majorVersion = 0;      // 0 when absent or not a number
};

AccountPageFacts ReadAccountPage(std::string_view page);
