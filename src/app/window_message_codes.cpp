/*
 * Packs the close request's 32-bit parameter into four little-endian bytes and reads it back. The
 * cast through uint32_t keeps negative values, so -1 goes out as FF FF FF FF and comes back as -1.
 */
#include "app/window_message_codes.h"

std::vector<uint8_t> CloseRequestPayload(int32_t param)
{
    const auto bits = static_cast<uint32_t>(param);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 24)};
}

std::optional<int32_t> CloseRequestParam(std::span<const uint8_t> payload)
{
    if (payload.size() != kCloseRequestPayloadBytes) {
        return std::nullopt;
    }
    const uint32_t bits = static_cast<uint32_t>(payload[0]) | static_cast<uint32_t>(payload[1]) << 8 |
                          static_cast<uint32_t>(payload[2]) << 16 | static_cast<uint32_t>(payload[3]) << 24;
    return static_cast<int32_t>(bits);
}
