/*
 * Writes planned HTTP replies to a device connection in deliberate shapes. A reply can go whole,
 * split after the first byte of the reason phrase, replaced by a 500, or withheld while the
 * connection is held open. It can also be paced in pieces, optionally followed by endless filler.
 * Every wait goes through PauseUnlessStopping, so a stopping listener cuts pauses short and the
 * senders return.
 */
#include "sim/http/reply_sender.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

constexpr auto kPauseStep = std::chrono::milliseconds(50);
constexpr size_t kDefaultEndlessPiece = 4096;

PlannedReply ServerError(const PlannedReply& like)
{
    PlannedReply r;
    // Keeps the planned reply's version; status, headers and body are replaced.
    r.version = like.version;
    r.status = 500;
    r.reason = ReasonPhrase(500);
    r.headers = {{"Content-Type", "text/plain"}};
    r.body = "500 Internal Server Error";
    return r;
}

}  // namespace

bool PauseUnlessStopping(uint32_t ms, const std::atomic<bool>& stop)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Sleeps in steps of at most 50 ms. Returns false once stop is set, and returns at once for 0
    // ms.
    while (!stop && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kPauseStep, until - std::chrono::steady_clock::now()));
    return !stop;
}

size_t SplitPoint(const std::string& bytes)
{
    const size_t code = bytes.find(' ');
    const size_t phrase = code == std::string::npos ? std::string::npos : bytes.find(' ', code + 1);
    // Cuts one byte into the reason phrase: in HTTP/1.1 200 OK the spaces are at 8 and 12, so the
    // first write is HTTP/1.1 200 O. Without two spaces, or with the second space as the last
    // byte, the first 10 bytes (or all of them, if fewer) go first.
    if (phrase == std::string::npos || phrase + 2 > bytes.size())
        return std::min<size_t>(bytes.size(), 10);
    return phrase + 2;
}

void SendFeatureReply(DeviceConnection& connection, const PlannedReply& reply, FeatureReply mode, uint32_t splitPauseMs,
                      const std::atomic<bool>& stop)
{
    switch (mode) {
    case FeatureReply::Answer:
    case FeatureReply::NotFound:
        connection.Write(ReplyHead(reply, true) + reply.body);
        return;
    case FeatureReply::Split: {
        const std::string bytes = ReplyHead(reply, true) + reply.body;
        const size_t cut = SplitPoint(bytes);
        // The rest is sent only if the first write succeeded and the pause was not cut short.
        if (connection.Write(std::string_view(bytes).substr(0, cut)) && PauseUnlessStopping(splitPauseMs, stop))
            connection.Write(std::string_view(bytes).substr(cut));
        return;
    }
    case FeatureReply::Error500: {
        const PlannedReply error = ServerError(reply);
        connection.Write(ReplyHead(error, true) + error.body);
        return;
    }
    case FeatureReply::Silence:
        // Writes nothing and holds the connection open for at most kMaxHoldOpenSeconds.
        connection.HoldUntilPeerLeaves(kMaxHoldOpenSeconds * 1000);
        return;
    case FeatureReply::Close:
        return;
    }
}

bool SendShapedReply(DeviceConnection& connection, const PlannedReply& reply, const EndpointScenario& shape,
                     const std::atomic<bool>& stop)
{
    const std::string bytes = ReplyHead(reply, shape.contentLength && !shape.endless) + reply.body;
    // A pieceBytes of 0 sends everything in one write. Otherwise, 10000 bytes with pieces of 4096
    // go as 4096, 4096 and 1808, with a pause before each piece but the first.
    const size_t piece = shape.pieceBytes != 0 ? shape.pieceBytes : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += piece) {
        if (at != 0 && !PauseUnlessStopping(shape.pieceDelayMs, stop))
            return false;
        if (!connection.Write(std::string_view(bytes).substr(at, std::min(piece, bytes.size() - at))))
            return false;
    }
    if (shape.endless) {
        const std::string more = FillerBody(shape.pieceBytes != 0 ? shape.pieceBytes : kDefaultEndlessPiece);
        // Filler pieces follow, each after a pause, until kMaxEndlessBytes have been counted.
        for (uint64_t sent = 0; sent < kMaxEndlessBytes; sent += more.size()) {
            if (!PauseUnlessStopping(shape.pieceDelayMs, stop) || !connection.Write(more))
                return false;
        }
    }
    if (shape.neverClose)
        connection.HoldUntilPeerLeaves(kMaxHoldOpenSeconds * 1000);
    // The return is false only when stopped or when a write failed.
    return true;
}
