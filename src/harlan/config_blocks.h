#pragma once
// The configuration blocks of NetGetConfig and NetSetConfig (docs/harlan-control-protocol.md).
// Addresses are stored as one 32-bit number with the first octet in the high byte, written
// little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace harlan {

constexpr size_t kNameBlockBytes = 48;
constexpr size_t kMaxBlockNameBytes = 32;  // and its terminator

constexpr size_t kNetworkBlockBytes = 280;
constexpr size_t kNetworkAddressOffset = 0;
constexpr size_t kNetworkMaskOffset = 4;
constexpr size_t kNetworkGatewayOffset = 8;
constexpr size_t kNetworkControlPortOffset = 12;
constexpr size_t kNetworkHttpPortOffset = 14;
constexpr size_t kNetworkDnsOffset = 16;
constexpr size_t kNetworkMacOffset = 22;
constexpr size_t kNetworkDhcpOffset = 28;

using NameBlock = std::array<uint8_t, kNameBlockBytes>;
using NetworkBlockBytes = std::array<uint8_t, kNetworkBlockBytes>;

struct NetworkBlock {
    std::array<uint8_t, 4> address{};  // first octet first
    std::array<uint8_t, 4> subnetMask{};
    std::array<uint8_t, 4> gateway{};
    uint16_t controlPort = 0;
    uint16_t httpPort = 0;
    std::array<uint8_t, 4> dns{};
    std::array<uint8_t, 6> mac{};
    bool dhcp = false;
};

// A name longer than kMaxBlockNameBytes is cut there.
NameBlock EncodeNameBlock(const std::string& name);
// Up to the first zero, at most kMaxBlockNameBytes.
std::string NameFromBlock(std::span<const uint8_t, kNameBlockBytes> block);

NetworkBlockBytes EncodeNetworkBlock(const NetworkBlock& block);
NetworkBlock DecodeNetworkBlock(std::span<const uint8_t, kNetworkBlockBytes> bytes);

// The octets a.b.c.d as the number a << 24 | b << 16 | c << 8 | d, stored little-endian.
void StoreAddress(uint8_t* at, const std::array<uint8_t, 4>& octets);
std::array<uint8_t, 4> LoadAddress(const uint8_t* at);

}  // namespace harlan
