#pragma once
// One window message as it travels between programs over a local stream, all little-endian:
//   u32 code | u32 payload size | sender's window title: 64 UTF-16 units, zero-filled | payload
// The payload is the message's own record, byte for byte as the programs define it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kFrameTitleUnits = 64;
// A title leaves at least one zero unit in its field.
constexpr size_t kMaxWindowTitleUnits = kFrameTitleUnits - 1;
constexpr size_t kFrameHeaderBytes = 4 + 4 + 2 * kFrameTitleUnits;
constexpr size_t kMaxFramePayloadBytes = 64 * 1024;

struct WindowMessageFrame {
    uint32_t code = 0;
    std::u16string senderTitle;
    std::vector<uint8_t> payload;
    // Not on the wire: the sender's process id as the receiving end learnt it from the kernel.
    int32_t senderPid = 0;
};

// At most kMaxWindowTitleUnits units and no zero unit; the empty title is one.
bool IsWindowTitle(std::u16string_view title);

// None when the sender title is not a window title or the payload is over kMaxFramePayloadBytes.
std::optional<std::vector<uint8_t>> EncodeWindowMessageFrame(uint32_t code, std::u16string_view senderTitle,
                                                             std::span<const uint8_t> payload);

// Takes one connection's bytes as they arrive, in pieces of any size, and hands out each whole
// frame. A header that breaks the limits (payload over kMaxFramePayloadBytes, a title field
// without its zero) leaves the stream out of step for good: the reader stays broken and the
// connection is to be dropped. It never holds more than one frame's bytes.
class WindowMessageFrameReader {
public:
    enum class Status { Ok, Broken };

    // Appends every frame these bytes complete to frames, in order; frames completed before a
    // break are still handed out.
    Status Feed(const uint8_t* bytes, size_t length, std::vector<WindowMessageFrame>& frames);
    bool broken() const { return m_broken; }
    // Part of a frame waits for more bytes.
    bool midFrame() const { return !m_pending.empty(); }

private:
    size_t BytesStillNeeded() const;
    bool CheckHeader();
    WindowMessageFrame TakeFrame();

    std::vector<uint8_t> m_pending;
    uint32_t m_payloadBytes = 0;
    bool m_broken = false;
};
