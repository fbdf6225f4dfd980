/*
 * Builds and parses the fixed 136-byte header plus payload that carries a window message.
 * EncodeWindowMessageFrame writes the code, the payload size and the zero-padded title. The reader
 * collects bytes in m_pending, checks the header the moment it is complete, and cuts out a frame
 * as soon as its payload is in. TakeFrame reads the stored header back, so the title it parses is
 * the one CheckHeader already accepted.
 */
#include "app/window_message_frame.h"

#include <algorithm>

namespace {

constexpr size_t kCodeOffset = 0;
constexpr size_t kPayloadSizeOffset = 4;
constexpr size_t kTitleOffset = 8;

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

uint32_t GetU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

char16_t GetUnit(const uint8_t* bytes)
{
    // Low byte first, matching how the encoder writes each unit.
    return static_cast<char16_t>(bytes[0] | bytes[1] << 8);
}

// The title up to its zero; none when the field has no zero.
std::optional<std::u16string> ReadTitleField(const uint8_t* field)
{
    std::u16string title;
    // A 64-unit title fills the field with no zero and is refused here, so titles stop at
    // kMaxWindowTitleUnits.
    for (size_t i = 0; i < kFrameTitleUnits; ++i) {
        const char16_t unit = GetUnit(field + 2 * i);
        if (unit == 0) {
            return title;
        }
        title.push_back(unit);
    }
    return std::nullopt;
}

}  // namespace

bool IsWindowTitle(std::u16string_view title)
{
    return title.size() <= kMaxWindowTitleUnits && title.find(u'\0') == std::u16string_view::npos;
}

std::optional<std::vector<uint8_t>> EncodeWindowMessageFrame(uint32_t code, std::u16string_view senderTitle,
                                                             std::span<const uint8_t> payload)
{
    if (!IsWindowTitle(senderTitle) || payload.size() > kMaxFramePayloadBytes) {
        return std::nullopt;
    }
    std::vector<uint8_t> frame;
    frame.reserve(kFrameHeaderBytes + payload.size());
    PutU32(frame, code);
    PutU32(frame, static_cast<uint32_t>(payload.size()));
    for (size_t i = 0; i < kFrameTitleUnits; ++i) {
        const char16_t unit = i < senderTitle.size() ? senderTitle[i] : u'\0';
        frame.push_back(static_cast<uint8_t>(unit & 0xFF));
        frame.push_back(static_cast<uint8_t>(unit >> 8));
    }
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

WindowMessageFrameReader::Status WindowMessageFrameReader::Feed(const uint8_t* bytes, size_t length,
                                                                std::vector<WindowMessageFrame>& frames)
{
    size_t used = 0;
    while (!m_broken && used < length) {
        // Takes no more than the current stage needs, so m_pending reaches exactly
        // kFrameHeaderBytes before any payload is added and the header is checked once per frame.
        // For example, a 200-byte piece that starts a frame with a 10-byte payload gives 136
        // header bytes, then 10 payload bytes, and the remaining 54 start the next frame.
        const size_t take = std::min(BytesStillNeeded(), length - used);
        m_pending.insert(m_pending.end(), bytes + used, bytes + used + take);
        used += take;
        // A bad header clears what was held and sets m_broken, which also makes every later Feed
        // return Broken at once.
        if (m_pending.size() == kFrameHeaderBytes && !CheckHeader()) {
            m_broken = true;
            m_pending.clear();
            break;
        }
        // With a payload size of zero, this fires right after the header, in the same turn.
        if (m_pending.size() >= kFrameHeaderBytes && BytesStillNeeded() == 0) {
            frames.push_back(TakeFrame());
        }
    }
    return m_broken ? Status::Broken : Status::Ok;
}

size_t WindowMessageFrameReader::BytesStillNeeded() const
{
    if (m_pending.size() < kFrameHeaderBytes) {
        return kFrameHeaderBytes - m_pending.size();
    }
    // Meaningful only after CheckHeader has set m_payloadBytes from the current header.
    return kFrameHeaderBytes + m_payloadBytes - m_pending.size();
}

bool WindowMessageFrameReader::CheckHeader()
{
    m_payloadBytes = GetU32(m_pending.data() + kPayloadSizeOffset);
    return m_payloadBytes <= kMaxFramePayloadBytes && ReadTitleField(m_pending.data() + kTitleOffset).has_value();
}

WindowMessageFrame WindowMessageFrameReader::TakeFrame()
{
    WindowMessageFrame frame;
    frame.code = GetU32(m_pending.data() + kCodeOffset);
    // Dereferenced without a check because CheckHeader refused any header whose title field lacks
    // its zero.
    frame.senderTitle = *ReadTitleField(m_pending.data() + kTitleOffset);
    frame.payload.assign(m_pending.begin() + kFrameHeaderBytes, m_pending.end());
    // Resetting both fields puts the reader back at the start of a header.
    m_pending.clear();
    m_payloadBytes = 0;
    return frame;
}
