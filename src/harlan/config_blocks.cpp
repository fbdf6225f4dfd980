/*
 * Converts the name and network configuration blocks between C++ values and their fixed byte
 * layouts. A name sits in a zero-filled 48-byte block; a network block puts each field at its
 * offset in a zero-filled 280-byte array, addresses through StoreAddress and ports low byte first.
 * Decoding reads the same offsets, so decoding an encoded block gives back its input, except a
 * name cut at 32 bytes or at an embedded zero.
 */
#include "harlan/config_blocks.h"

#include <algorithm>
#include <cstring>

namespace harlan {

NameBlock EncodeNameBlock(const std::string& name)
{
    NameBlock block{};
    // No terminator is copied; the zero-initialised block supplies it, so a 32-byte name leaves
    // byte 32 as its terminator.
    std::memcpy(block.data(), name.data(), std::min(name.size(), kMaxBlockNameBytes));
    return block;
}

std::string NameFromBlock(std::span<const uint8_t, kNameBlockBytes> block)
{
    // Only the first 32 bytes are searched, so a block with no zero there yields exactly 32
    // characters; bytes 32 to 47 are never read.
    const auto end = std::find(block.begin(), block.begin() + kMaxBlockNameBytes, uint8_t{0});
    return std::string(block.begin(), end);
}

void StoreAddress(uint8_t* at, const std::array<uint8_t, 4>& octets)
{
    for (size_t i = 0; i < 4; ++i)
        at[i] = octets[3 - i];
}

std::array<uint8_t, 4> LoadAddress(const uint8_t* at)
{
    return {at[3], at[2], at[1], at[0]};
}

NetworkBlockBytes EncodeNetworkBlock(const NetworkBlock& block)
{
    NetworkBlockBytes bytes{};
    StoreAddress(&bytes[kNetworkAddressOffset], block.address);
    StoreAddress(&bytes[kNetworkMaskOffset], block.subnetMask);
    StoreAddress(&bytes[kNetworkGatewayOffset], block.gateway);
    bytes[kNetworkControlPortOffset] = static_cast<uint8_t>(block.controlPort);
    bytes[kNetworkControlPortOffset + 1] = static_cast<uint8_t>(block.controlPort >> 8);
    bytes[kNetworkHttpPortOffset] = static_cast<uint8_t>(block.httpPort);
    bytes[kNetworkHttpPortOffset + 1] = static_cast<uint8_t>(block.httpPort >> 8);
    StoreAddress(&bytes[kNetworkDnsOffset], block.dns);
    std::copy(block.mac.begin(), block.mac.end(), &bytes[kNetworkMacOffset]);
    bytes[kNetworkDhcpOffset] = block.dhcp ? 1 : 0;
    return bytes;
}

NetworkBlock DecodeNetworkBlock(std::span<const uint8_t, kNetworkBlockBytes> bytes)
{
    NetworkBlock block;
    block.address = LoadAddress(&bytes[kNetworkAddressOffset]);
    block.subnetMask = LoadAddress(&bytes[kNetworkMaskOffset]);
    block.gateway = LoadAddress(&bytes[kNetworkGatewayOffset]);
    block.controlPort =
        static_cast<uint16_t>(bytes[kNetworkControlPortOffset] | bytes[kNetworkControlPortOffset + 1] << 8);
    block.httpPort = static_cast<uint16_t>(bytes[kNetworkHttpPortOffset] | bytes[kNetworkHttpPortOffset + 1] << 8);
    block.dns = LoadAddress(&bytes[kNetworkDnsOffset]);
    std::copy_n(&bytes[kNetworkMacOffset], 6, block.mac.begin());
    block.dhcp = bytes[kNetworkDhcpOffset] != 0;
    return block;
}

}  // namespace harlan
