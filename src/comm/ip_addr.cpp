/*
 * Converts IP and MAC addresses to and from text. For IP text, ParseIpv6 splits at one "::" and
 * parses each side with ParseIpv6Groups, and ParseIpv4 handles dotted text. Both fill the IpAddr
 * union, and text that is not a valid address gives the zero address of its family rather than a
 * failure. In the other direction, FormatIpAddr writes into a 40-byte local buffer and CopyCut
 * cuts that into the caller's narrow or wide buffer. MAC text is collected as hex pairs whatever
 * the separators, and six bytes can be turned into one 48-bit number.
 */
#include "comm/ip_addr.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "comm/hex_digit.h"

namespace {

constexpr size_t kIpv4Parts = 4;
constexpr size_t kIpv4MaxPartDigits = 3;
constexpr unsigned kIpv4MaxPart = 255;
constexpr size_t kIpv6Groups = 8;
constexpr size_t kIpv6MaxGroupDigits = 4;
constexpr size_t kIpTextMax = 40;  // 39 characters of the longest IPv6 text and the NUL
// MacFromHexText zeroes eight output bytes, reads at most nine digit pairs and treats six bytes as
// a full MAC.
constexpr size_t kMacBytesStored = 8;
constexpr size_t kMacBytesRead = 9;
constexpr size_t kMacBytes = 6;

// Groups of the form "a:b:c" (no "::" inside), with an IPv4 tail allowed when
// allowIpv4Tail; each IPv4 tail counts as two groups.
bool ParseIpv6Groups(std::string_view text, bool allowIpv4Tail, std::array<uint16_t, kIpv6Groups>& groups,
                     size_t& count)
{
    // count is reset first so an empty side of "::" reports zero groups; "::1" has an empty head
    // and a tail of one group.
    count = 0;
    if (text.empty()) {
        return true;
    }
    size_t pos = 0;
    while (true) {
        const size_t colon = text.find(':', pos);
        const std::string_view piece =
            text.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos);
        if (colon == std::string_view::npos && allowIpv4Tail && piece.find('.') != std::string_view::npos) {
            const auto v4 = ParseIpv4(piece);
            if (!v4 || count + 2 > kIpv6Groups) {
                return false;
            }
            groups[count++] = static_cast<uint16_t>(((*v4)[0] << 8) | (*v4)[1]);
            groups[count++] = static_cast<uint16_t>(((*v4)[2] << 8) | (*v4)[3]);
            return true;
        }
        // An empty piece comes from a stray single colon at either end or two colons in a row.
        // Such pieces are rejected, as are pieces of more than four digits. count >= 8 stops a
        // ninth group before it is written.
        if (piece.empty() || piece.size() > kIpv6MaxGroupDigits || count >= kIpv6Groups) {
            return false;
        }
        unsigned value = 0;
        for (const char c : piece) {
            const int digit = HexDigitValue(c);
            if (digit < 0) {
                return false;
            }
            // At most four hex digits, so value stays within 0xFFFF before the cast.
            value = value * 16 + static_cast<unsigned>(digit);
        }
        groups[count++] = static_cast<uint16_t>(value);
        if (colon == std::string_view::npos) {
            return true;
        }
        pos = colon + 1;
    }
}

// The standard text form: eight groups, or fewer around one "::", with an optional IPv4
// tail. Zone suffixes ("%eth0") are not part of it.
std::optional<std::array<uint16_t, kIpv6Groups>> ParseIpv6(std::string_view text)
{
    std::array<uint16_t, kIpv6Groups> head{};
    std::array<uint16_t, kIpv6Groups> tail{};
    size_t headCount = 0;
    size_t tailCount = 0;
    // find gives the first "::"; a second one after it is rejected below.
    const size_t gap = text.find("::");
    if (gap == std::string_view::npos) {
        // Without "::" exactly eight groups are required, an IPv4 tail counting as two.
        if (!ParseIpv6Groups(text, true, head, headCount) || headCount != kIpv6Groups) {
            return std::nullopt;
        }
        return head;
    }
    const std::string_view after = text.substr(gap + 2);
    // Only the part after "::" may end in an IPv4 tail. The sum must stay below eight because "::"
    // stands for at least one zero group, so "1:2:3:4::5:6:7:8" fails.
    if (after.find("::") != std::string_view::npos || !ParseIpv6Groups(text.substr(0, gap), false, head, headCount) ||
        !ParseIpv6Groups(after, true, tail, tailCount) || headCount + tailCount >= kIpv6Groups) {
        return std::nullopt;
    }
    std::array<uint16_t, kIpv6Groups> groups{};
    std::copy_n(head.begin(), headCount, groups.begin());
    // Tail groups are right-aligned and the zeros in between stay; "fe80::1" gives head {fe80},
    // tail {1}, result fe80:0:0:0:0:0:0:1.
    std::copy_n(tail.begin(), tailCount, groups.end() - static_cast<std::ptrdiff_t>(tailCount));
    return groups;
}

// The first zero group and the zero groups right after it become "::"; any later zero
// group is written ":0". Peers compare these texts, so the form stays as it is.
size_t FormatIpAddr(const IpAddr& addr, char* text)
{
    // text must hold kIpTextMax bytes; the return value is the length without the NUL.
    if (addr.family == kIpFamilyV4) {
        const int n = snprintf(text, kIpTextMax, "%d.%d.%d.%d", addr.v4[0], addr.v4[1], addr.v4[2], addr.v4[3]);
        return static_cast<size_t>(n);
    }
    // Unknown families give an empty string of length 0.
    if (addr.family != kIpFamilyV6) {
        text[0] = 0;
        return 0;
    }
    size_t length = 0;
    bool compressed = false;
    bool inRun = false;
    bool afterRun = false;
    for (size_t i = 0; i < kIpv6Groups; ++i) {
        const uint16_t group = addr.v6[i];
        // A zero group joins the "::" run if no run has been written yet, or if it directly
        // follows the run.
        if (group == 0 && (!compressed || inRun)) {
            if (!compressed) {
                text[length++] = ':';
                text[length++] = ':';
            }
            compressed = true;
            inRun = true;
            afterRun = true;
            continue;
        }
        inRun = false;
        // No colon before the first group or right after "::", which already ends in one. E.g.
        // 1:0:2:0:0:0:0:0 gives "1::2:0:0:0:0:0".
        const bool colon = i > 0 && !afterRun;
        afterRun = false;
        length += static_cast<size_t>(snprintf(text + length, kIpTextMax - length, colon ? ":%x" : "%x", group));
    }
    text[length] = 0;
    return length;
}

// Copies at most outSize - 1 units and always writes a terminator, so outSize must be at least 1,
// which both callers check. Each char is widened unchanged, which keeps the ASCII that
// FormatIpAddr writes.
template <typename Unit> void CopyCut(const char* text, size_t length, Unit* out, size_t outSize)
{
    const size_t count = std::min(length, outSize - 1);
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<Unit>(text[i]);
    }
    out[count] = 0;
}

}  // namespace

std::optional<std::array<uint8_t, 4>> ParseIpv4(std::string_view text)
{
    std::array<uint8_t, kIpv4Parts> bytes{};
    size_t part = 0;
    size_t pos = 0;
    while (true) {
        unsigned value = 0;
        size_t digits = 0;
        // The loop may read a fourth digit so that "1234" is seen as too long and rejected, rather
        // than read as "123" followed by a bad separator.
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < kIpv4MaxPartDigits + 1) {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++digits;
            ++pos;
        }
        // No digits rejects ".." and leading or trailing dots; value > 255 rejects "256". Leading
        // zeros are accepted and read as decimal: "010" is 10.
        if (digits == 0 || digits > kIpv4MaxPartDigits || value > kIpv4MaxPart) {
            return std::nullopt;
        }
        bytes[part++] = static_cast<uint8_t>(value);
        if (part == kIpv4Parts) {
            break;
        }
        if (pos >= text.size() || text[pos] != '.') {
            return std::nullopt;
        }
        ++pos;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return bytes;
}

bool IpAddrFromText(const char* text, IpAddr* out)
{
    if (text == nullptr) {
        return false;
    }
    // A present text with no output reports success without parsing.
    if (out == nullptr) {
        return true;
    }
    const std::string_view view(text);
    if (view.find(':') != std::string_view::npos) {
        out->family = kIpFamilyV6;
        const auto groups = ParseIpv6(view);
        for (size_t i = 0; i < kIpv6Groups; ++i) {
            // A failed parse zeroes all eight groups.
            out->v6[i] = groups ? (*groups)[i] : 0;
        }
        return true;
    }
    out->family = kIpFamilyV4;
    // Only the first four bytes of the union are written; the rest keep what they held.
    Ipv4FromText(text, out->v4);
    return true;
}

void IpAddrToText(const IpAddr& addr, char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0) {
        return;
    }
    // Formats at full length into a local buffer first, then cuts into the caller's buffer.
    char text[kIpTextMax];
    CopyCut(text, FormatIpAddr(addr, text), out, outSize);
}

void IpAddrToTextW(const IpAddr& addr, char16_t* out, size_t outChars)
{
    if (out == nullptr || outChars == 0) {
        return;
    }
    char text[kIpTextMax];
    CopyCut(text, FormatIpAddr(addr, text), out, outChars);
}

// Compares only the bytes the family uses, so stale bytes behind an IPv4 address do not matter.
// Unknown families never compare equal, even to themselves.
bool SameIpAddr(const IpAddr& a, const IpAddr& b)
{
    if (a.family != b.family) {
        return false;
    }
    if (a.family == kIpFamilyV4) {
        return std::equal(a.v4, a.v4 + kIpv4Parts, b.v4);
    }
    if (a.family == kIpFamilyV6) {
        return std::equal(a.v6, a.v6 + kIpv6Groups, b.v6);
    }
    return false;
}

void Ipv4FromText(const char* text, uint8_t* out4)
{
    if (text == nullptr || text[0] == 0 || out4 == nullptr) {
        return;
    }
    // Text that is not an address gives 0.0.0.0 rather than keeping an old address that a
    // command could then be sent to.
    const auto bytes = ParseIpv4(text);
    for (size_t i = 0; i < kIpv4Parts; ++i) {
        out4[i] = bytes ? (*bytes)[i] : 0;
    }
}

void MacFromHexText(const char* text, uint8_t* out8)
{
    if (out8 == nullptr) {
        return;
    }
    // Zeroed first, so an absent text or one without digit pairs leaves eight zero bytes.
    std::fill_n(out8, kMacBytesStored, 0);
    if (text == nullptr) {
        return;
    }
    std::array<uint8_t, kMacBytesRead> bytes{};
    size_t count = 0;
    int high = -1;
    // Non-hex characters are skipped and do not split a pair: "0a:1b-2c" gives 0a 1b 2c. An odd
    // last digit is dropped.
    for (const char* p = text; *p != 0 && count < kMacBytesRead; ++p) {
        const int digit = HexDigitValue(*p);
        if (digit < 0) {
            continue;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes[count++] = static_cast<uint8_t>((high << 4) | digit);
            high = -1;
        }
    }
    // Six to nine pairs keep the first eight bytes. Fewer than six are right-aligned in the first
    // six: "12:34" gives 00 00 00 00 12 34 00 00.
    if (count >= kMacBytes) {
        std::copy_n(bytes.begin(), std::min(count, kMacBytesStored), out8);
    } else {
        std::copy_n(bytes.begin(), count, out8 + (kMacBytes - count));
    }
}

uint64_t MacToNumber(const uint8_t* mac6)
{
    if (mac6 == nullptr) {
        return 0;
    }
    uint64_t value = 0;
    // Big-endian: bytes 01 02 03 04 05 06 give 0x010203040506.
    for (size_t i = 0; i < kMacBytes; ++i) {
        value = (value << 8) | mac6[i];
    }
    return value;
}
