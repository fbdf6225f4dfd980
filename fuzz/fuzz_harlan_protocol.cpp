// The control protocol's parsers over whatever a device (or a client, for the simulator) sends:
// the frame reader reads a stream the same in pieces as whole, and each frame's payload goes
// through every payload parser and the search datagram parsers; what parses encodes back.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "harlan/config_blocks.h"
#include "harlan/control_protocol.h"
#include "harlan/search_protocol.h"

namespace {

using namespace harlan;

constexpr size_t kMaxInput = 256 * 1024;

void ParsePayload(std::span<const uint8_t> payload)
{
    if (const auto hello = ParseHello(payload);
        hello && EncodeHello(*hello) != std::vector(payload.begin(), payload.end()))
        std::abort();
    if (const auto login = ParseLogin(payload); login && !EncodeLogin(*login))
        std::abort();
    ParseLoginReply(payload);
    ParseGetConfig(payload);
    ParseStatusWithBlock(payload);
    if (const auto set = ParseSetConfig(payload); set && set->block.size() == kNetworkBlockBytes)
        DecodeNetworkBlock(std::span<const uint8_t, kNetworkBlockBytes>(set->block.data(), kNetworkBlockBytes));
    if (const auto begin = ParseUpgradeBegin(payload); begin && !EncodeUpgradeBegin(*begin))
        std::abort();
    ParseUpgradeBeginReply(payload);
    ParseU32(payload);
    ParseSearchRequest(payload);
    if (const auto answer = ParseSearchAnswer(payload); answer && !EncodeSearchAnswer(*answer))
        std::abort();
}

bool SameFrames(const std::vector<Frame>& a, const std::vector<Frame>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type || a[i].sequence != b[i].sequence || a[i].payload != b[i].payload)
            return false;
    }
    return true;
}

}  // namespace

// The first byte chooses the piece size of the second reading.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInput)
        return 0;
    const size_t piece = 1 + data[0] * 31u;
    const std::span<const uint8_t> stream(data + 1, size - 1);
    ParsePayload(stream);

    FrameReader whole;
    std::vector<Frame> wholeFrames;
    const bool intact = whole.Feed(stream, wholeFrames);
    FrameReader pieces;
    std::vector<Frame> pieceFrames;
    for (size_t at = 0; at < stream.size(); at += piece)
        pieces.Feed(stream.subspan(at, std::min(piece, stream.size() - at)), pieceFrames);
    if (pieces.broken() == intact || !SameFrames(wholeFrames, pieceFrames))
        std::abort();
    for (const Frame& frame : wholeFrames) {
        if (frame.payload.size() > kMaxFramePayloadBytes)
            std::abort();
        ParsePayload(frame.payload);
    }
    return 0;
}
