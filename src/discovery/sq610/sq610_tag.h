#pragma once
// Element types of the SQ610 exchange. An element is a type byte, a length byte and
// `length` value bytes; End has no length byte.

#include <cstddef>
#include <cstdint>

enum class Sq610Tag : uint8_t {
    End = 0x00,
    Mac = 0x10,
    Ipv4Address = 0x11,
    SubnetMask = 0x12,
    Gateway = 0x13,
    HttpPort = 0x14,
    NetworkMode = 0x1F,
    Name = 0x20,
    FirmwareVersion = 0x21,
    PppoeAccount = 0x22,
    PppoePassword = 0x23,
    UdpToolPort = 0x24,
    ModelCode = 0x25,
    AuthUser = 0x26,
    AuthPassword = 0x27,
    Utf8Name = 0x40,
    Extended = 0x60,
    ExtendedText = 0x61,
    Ipv6Address = 0x62,
};

constexpr char kSq610Magic[] = {'S', 'Q', '6', '1', '0'};
constexpr size_t kSq610MagicSize = sizeof(kSq610Magic);
// Requests and set commands are always this long, zero-filled after the last element.
constexpr size_t kSq610CommandSize = 512;
// Nothing bigger arrives in one UDP datagram.
constexpr size_t kMaxDatagramSize = 65536;
