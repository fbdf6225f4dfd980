/*
 * Orders two cell texts by a shared type, giving -1, 0 or 1, or nullopt when they share none.
 * CompareTypedCells tries three tests in a fixed order: both digits only, compared by numeric
 * value; both DD/MM/YYYY, compared by year, then month, then day; both address-like, compared
 * number by number. The first test that both texts pass decides. A digit-only text holds no '/' or
 * '.', so it can never also pass the date or address test.
 */
#include "features/cell_compare.h"

#include <cstdlib>
#include <string>

namespace {

constexpr size_t kDateLength = 10;
constexpr size_t kShortestIpv4Text = 7;  // 0.0.0.0
constexpr size_t kLongestIpv4Text = 15;  // 255.255.255.255
constexpr int kMaxIpv4Dots = 3;
constexpr unsigned kMaxIpv4Number = 255;
// A number of an address-like text is read no further than this, so that a long run of
// digits cannot overflow; anything above it is already over the limit.
constexpr unsigned kNumberReadCap = 1000;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int Sign(double difference)
{
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

bool AllDigits(std::string_view text)
{
    // An empty text has nothing to fail, so it counts as digits; NumberValue then ranks it as 0
    // against any number.
    for (char c : text) {
        if (!IsDigit(c))
            return false;
    }
    return true;
}

double NumberValue(std::string_view digits)
{
    if (digits.empty())
        return 0;
    // A digit run is read as a double rather than an integer, so a run longer than any integer
    // type still gets a value instead of overflowing; "007" and "7" both give 7 and compare equal.
    return std::strtod(std::string(digits).c_str(), nullptr);
}

int DigitsValue(std::string_view text, size_t from, size_t count)
{
    int value = 0;
    // Requires the caller to have checked that every character in [from, from + count) exists and
    // is a digit; IsDayFirstDate does this for CompareDates.
    for (size_t i = from; i < from + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

bool IsDayFirstDate(std::string_view text)
{
    if (text.size() != kDateLength || text[2] != '/' || text[5] != '/')
        return false;
    // The day sits at 0-1, the month at 3-4 and the year at 6-9. Digits are not range-checked, so
    // "99/99/2020" still passes.
    for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u}) {
        if (!IsDigit(text[i]))
            return false;
    }
    return true;
}

int CompareDates(std::string_view a, std::string_view b)
{
    struct Part {
        size_t from;
        size_t count;
    };
    // Year first, then month, then day: "31/12/2019" against "01/01/2020" stops at the years, 2019
    // - 2020 = -1, giving -1.
    for (const Part part : {Part{6, 4}, Part{3, 2}, Part{0, 2}}) {
        const int difference = DigitsValue(a, part.from, part.count) - DigitsValue(b, part.from, part.count);
        if (difference != 0)
            return Sign(difference);
    }
    return 0;
}

// The decimal number starting at from (0 when no digit is there).
unsigned NumberAt(std::string_view text, size_t from)
{
    unsigned value = 0;
    // The cap is tested before each digit, so the value stays small. For "99999" the steps are 9,
    // 99, 999, 9999, and then reading stops because 9999 is not below 1000. The result is still
    // above 255 and is rejected.
    for (size_t i = from; i < text.size() && IsDigit(text[i]) && value < kNumberReadCap; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    return value;
}

bool LooksLikeIpv4(std::string_view text)
{
    if (text.size() < kShortestIpv4Text || text.size() > kLongestIpv4Text)
        return false;
    int dots = 0;
    for (char c : text) {
        if (c == '.')
            ++dots;
        else if (!IsDigit(c))
            return false;
    }
    // Up to three dots pass, and fewer pass too: "100.200" has seven characters, one dot and two
    // numbers of at most 255, so it counts as address-like.
    if (dots > kMaxIpv4Dots || NumberAt(text, 0) > kMaxIpv4Number)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Each number after a dot is checked. An empty number, as between two adjacent dots, reads
        // as 0.
        if (text[i] == '.' && NumberAt(text, i + 1) > kMaxIpv4Number)
            return false;
    }
    return true;
}

// Number by number; stops as soon as either text has no further dot.
int CompareIpv4Texts(std::string_view a, std::string_view b)
{
    size_t posA = 0;
    size_t posB = 0;
    while (true) {
        const unsigned numberA = NumberAt(a, posA);
        const unsigned numberB = NumberAt(b, posB);
        if (numberA != numberB)
            return numberA < numberB ? -1 : 1;
        const size_t dotA = a.find('.', posA);
        const size_t dotB = b.find('.', posB);
        if (dotA == std::string_view::npos || dotB == std::string_view::npos)
            return 0;
        posA = dotA + 1;
        posB = dotB + 1;
    }
}

}  // namespace

std::optional<int> CompareTypedCells(std::string_view a, std::string_view b)
{
    if (AllDigits(a) && AllDigits(b))
        return Sign(NumberValue(a) - NumberValue(b));
    if (IsDayFirstDate(a) && IsDayFirstDate(b))
        return CompareDates(a, b);
    if (LooksLikeIpv4(a) && LooksLikeIpv4(b))
        return CompareIpv4Texts(a, b);
    return std::nullopt;
}
