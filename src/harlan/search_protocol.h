#pragma once
// The recorder family's device search (docs/harlan-control-protocol.md): a request broadcast to
// UDP port kSearchPort and one answer per device, unicast back to the asker. Codecs only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace harlan {

constexpr uint16_t kSearchPort = 7109;
inline constexpr std::array<uint8_t, 4> kSearchMagic{'H', 'N', 'S', '1'};
constexpr uint16_t kSearchRequestType = 1;
constexpr uint16_t kSearchAnswerType = 2;
constexpr size_t kSearchRequestBytes = 12;
// Longer datagrams are not answers of ours.
constexpr size_t kMaxSearchAnswerBytes = 512;
constexpr size_t kMaxSearchTextBytes = 31;

struct SearchAnswer {
    uint32_t requestId = 0;
    std::array<uint8_t, 6> mac{};
    std::array<uint8_t, 4> address{};  // first octet first
    std::array<uint8_t, 4> subnetMask{};
    std::array<uint8_t, 4> gateway{};
    uint16_t httpPort = 0;
    uint16_t controlPort = 0;
    uint32_t firmwareVersion = 0;  // bits 20-23, 16-19, 8-15, 0-7: the four parts
    uint32_t deviceType = 0;
    uint32_t channels = 0;
    std::string name;  // GBK, at most kMaxSearchTextBytes
    std::string model;
    std::string serial;
};

std::vector<uint8_t> EncodeSearchRequest(uint32_t requestId);
// The request id; nothing when the datagram is not a search request.
std::optional<uint32_t> ParseSearchRequest(std::span<const uint8_t> datagram);

// Nothing when a text is too long.
std::optional<std::vector<uint8_t>> EncodeSearchAnswer(const SearchAnswer& answer);
std::optional<SearchAnswer> ParseSearchAnswer(std::span<const uint8_t> datagram);

}  // namespace harlan
