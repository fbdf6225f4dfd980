#pragma once
// The device list's comparison of two cell texts: numbers by value, day-first dates by date,
// IPv4 addresses number by number. Anything else is left to the caller's locale-aware text
// comparison.

#include <optional>
#include <string_view>

// -1, 0 or 1 when both texts are digits only (an empty text counts as 0), both DD/MM/YYYY
// dates, or both look like IPv4 addresses; nullopt when the pair is to be compared as text.
// Texts are UTF-8.
std::optional<int> CompareTypedCells(std::string_view a, std::string_view b);
