#pragma once
// IP and MAC addresses and their text forms.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

struct IpAddr {
    int32_t family = 0;  // 0 IPv4, 1 IPv6
    union {
        uint8_t v4[4];   // in the order written, a.b.c.d
        uint16_t v6[8];  // each group as a number, most significant group first
    };
    IpAddr() : v6{} {}
};

constexpr int32_t kIpFamilyV4 = 0;
constexpr int32_t kIpFamilyV6 = 1;

// False only for an absent text. Text with ":" is IPv6 (family 1), anything else dotted
// IPv4 (family 0); an empty text leaves the bytes unchanged. Text that is not a valid
// address (IPv6 with a zone suffix included) gives the zero address of its family.
bool IpAddrFromText(const char* text, IpAddr* out);
// IPv4 as "%d.%d.%d.%d"; IPv6 in lower-case hex with the first zero run written "::".
// Other families give an empty text. A text longer than outSize - 1 is cut.
void IpAddrToText(const IpAddr& addr, char* out, size_t outSize);
void IpAddrToTextW(const IpAddr& addr, char16_t* out, size_t outChars);
bool SameIpAddr(const IpAddr& a, const IpAddr& b);

// Strict dotted decimal: four parts of one to three digits, each at most 255, and nothing
// else; the bytes in written order.
std::optional<std::array<uint8_t, 4>> ParseIpv4(std::string_view text);

// Dotted text to four bytes in written order; an absent or empty text leaves out4 as is,
// and text that is not four decimal parts of at most 255 gives 0.0.0.0.
void Ipv4FromText(const char* text, uint8_t* out4);

// out8 (8 bytes) is zeroed; hex digit pairs are collected (other characters skipped, at
// most nine pairs). Six or more bytes are stored from the start (at most 8); one to five
// bytes are stored right-aligned in the first six.
void MacFromHexText(const char* text, uint8_t* out8);
// The six bytes as a 48-bit big-endian number; 0 for an absent input.
uint64_t MacToNumber(const uint8_t* mac6);
