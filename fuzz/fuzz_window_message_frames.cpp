// The window-message frame reader over whatever a local peer writes, with the properties the
// endpoint relies on: pieces of any size read the same as the whole, every frame it hands out
// is within the limits and encodes back to the same frame.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/window_message_frame.h"

namespace {

constexpr size_t kMaxInput = 256 * 1024;

bool SameFrames(const std::vector<WindowMessageFrame>& a, const std::vector<WindowMessageFrame>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].code != b[i].code || a[i].senderTitle != b[i].senderTitle || a[i].payload != b[i].payload) {
            return false;
        }
    }
    return true;
}

void CheckFrame(const WindowMessageFrame& frame)
{
    if (!IsWindowTitle(frame.senderTitle) || frame.payload.size() > kMaxFramePayloadBytes) {
        std::abort();
    }
    const auto bytes = EncodeWindowMessageFrame(frame.code, frame.senderTitle, frame.payload);
    if (!bytes) {
        std::abort();
    }
    WindowMessageFrameReader reader;
    std::vector<WindowMessageFrame> again;
    reader.Feed(bytes->data(), bytes->size(), again);
    if (again.size() != 1 || !SameFrames(again, {frame}) || reader.midFrame()) {
        std::abort();
    }
}

}  // namespace

// The first byte chooses the piece size of the second reading.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInput) {
        return 0;
    }
    const size_t piece = 1 + data[0] * 37u;
    ++data;
    --size;

    WindowMessageFrameReader whole;
    std::vector<WindowMessageFrame> wholeFrames;
    const auto wholeStatus = whole.Feed(data, size, wholeFrames);

    WindowMessageFrameReader pieces;
    std::vector<WindowMessageFrame> pieceFrames;
    for (size_t at = 0; at < size; at += piece) {
        pieces.Feed(data + at, size - at < piece ? size - at : piece, pieceFrames);
    }
    if (pieces.broken() != (wholeStatus == WindowMessageFrameReader::Status::Broken) ||
        !SameFrames(wholeFrames, pieceFrames)) {
        std::abort();
    }
    for (const WindowMessageFrame& frame : wholeFrames) {
        CheckFrame(frame);
    }
    return 0;
}
