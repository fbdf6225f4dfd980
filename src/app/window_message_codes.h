#pragma once
// The window messages that the scanner and the programs around it send each other, under the
// codes those programs use, and the layouts of their payloads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Another program asks the scanner to close; the payload is the message's first parameter, a
// signed 32-bit number (little-endian), which must equal the scanner's caller id.
inline constexpr uint32_t kCloseRequestMessage = 0x501;
// Close the window as its close box does; no payload.
inline constexpr uint32_t kCloseWindowMessage = 0x0010;
// Come to the front, sent by a second start of the same program; no payload. It takes the
// activation message's code, which nothing else sends over this channel.
inline constexpr uint32_t kRaiseWindowMessage = 0x0006;

constexpr size_t kCloseRequestPayloadBytes = 4;

std::vector<uint8_t> CloseRequestPayload(int32_t param);
// None when the payload is not exactly one 32-bit number.
std::optional<int32_t> CloseRequestParam(std::span<const uint8_t> payload);
