/*
 * Encodes and parses the control protocol's frames and payloads through WireWriter and WireReader.
 * A frame is a 16-byte header (magic, type, a zero reserved u16, sequence, payload length)
 * followed by the payload; ParseFrame sorts a buffer into Good, NeedMore or Bad, and FrameReader
 * runs a growing buffer through it, handing out each whole frame and staying broken after a Bad.
 * Each payload has an Encode and a Parse, and every Parse goes through ParseWhole. Crc32 stands
 * apart from framing and can be continued over successive pieces.
 */
#include "harlan/control_protocol.h"

#include <algorithm>

#include "harlan/wire_bytes.h"

namespace harlan {

namespace {

// The value is kept only when r.done() holds after read; that is the single check made here, so
// any failure the reads detect has to show up there.
template <typename T, typename Read> std::optional<T> ParseWhole(std::span<const uint8_t> payload, Read read)
{
    WireReader r(payload);
    T value = read(r);
    if (!r.done())
        return std::nullopt;
    return value;
}

// The caller keeps offset + 4 within bytes; ParseFrame calls it only after checking that the whole
// header is present.
uint32_t ReadU32At(std::span<const uint8_t> bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

}  // namespace

std::vector<uint8_t> EncodeFrame(FrameType type, uint32_t sequence, std::span<const uint8_t> payload)
{
    WireWriter w;
    w.Bytes(kFrameMagic);
    w.U16(static_cast<uint16_t>(type));
    // The reserved field is always written as zero, which ParseFrame demands.
    w.U16(0);
    w.U32(sequence);
    // The size limit is not checked here; a receiving ParseFrame marks a length above
    // kMaxFramePayloadBytes as Bad.
    w.U32(static_cast<uint32_t>(payload.size()));
    w.Bytes(payload);
    return w.Take();
}

FrameParse ParseFrame(std::span<const uint8_t> bytes)
{
    FrameParse parse;
    // Only the magic bytes that have arrived are compared: two correct bytes are NeedMore, one
    // wrong byte is already Bad, and an empty buffer is NeedMore.
    const size_t magicSeen = std::min(bytes.size(), kFrameMagic.size());
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(magicSeen), kFrameMagic.begin())) {
        parse.status = ParseStatus::Bad;
        return parse;
    }
    // The default status is NeedMore, so returning here asks for more bytes.
    if (bytes.size() < kFrameHeaderBytes)
        return parse;
    const uint16_t reserved = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
    const uint32_t payloadBytes = ReadU32At(bytes, 12);
    // Checked from the header alone, so an oversized length is refused before any of its payload
    // is buffered.
    if (reserved != 0 || payloadBytes > kMaxFramePayloadBytes) {
        parse.status = ParseStatus::Bad;
        return parse;
    }
    // size is at least kFrameHeaderBytes here, so the subtraction cannot wrap. Example: 20 bytes
    // with a length of 8 leave 4 < 8, so NeedMore.
    if (bytes.size() - kFrameHeaderBytes < payloadBytes)
        return parse;
    parse.status = ParseStatus::Good;
    // The type stays a raw u16, not checked against FrameType, so unknown types reach the caller.
    parse.frame.type = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
    parse.frame.sequence = ReadU32At(bytes, 8);
    const auto payload = bytes.subspan(kFrameHeaderBytes, payloadBytes);
    parse.frame.payload.assign(payload.begin(), payload.end());
    parse.consumed = kFrameHeaderBytes + payloadBytes;
    return parse;
}

bool FrameReader::Feed(std::span<const uint8_t> bytes, std::vector<Frame>& frames)
{
    if (m_broken)
        return false;
    // New bytes are appended and frames parsed from offset used onward; the consumed prefix is
    // erased once at the end rather than after each frame.
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    size_t used = 0;
    while (true) {
        FrameParse parse = ParseFrame(std::span<const uint8_t>(m_pending).subspan(used));
        // Frames already appended during this call stay in frames; the buffered rest is discarded
        // and every later Feed returns false at once.
        if (parse.status == ParseStatus::Bad) {
            m_broken = true;
            m_pending.clear();
            return false;
        }
        if (parse.status == ParseStatus::NeedMore)
            break;
        frames.push_back(std::move(parse.frame));
        used += parse.consumed;
    }
    // What remains is at most a partial frame, kept for the next Feed.
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
}

std::vector<uint8_t> EncodeHello(const Hello& hello)
{
    WireWriter w;
    w.U16(hello.version);
    w.U16(0);
    w.Bytes(hello.nonce);
    return w.Take();
}

std::optional<Hello> ParseHello(std::span<const uint8_t> payload)
{
    // Filled inside the reader lambda, so a non-zero reserved field rejects the hello even when
    // its length is right.
    bool reservedZero = false;
    auto hello = ParseWhole<Hello>(payload, [&reservedZero](WireReader& r) {
        Hello parsed;
        parsed.version = r.U16();
        reservedZero = r.U16() == 0;
        r.Bytes(parsed.nonce);
        return parsed;
    });
    return reservedZero ? hello : std::nullopt;
}

std::optional<std::vector<uint8_t>> EncodeLogin(const LoginRequest& login)
{
    WireWriter w;
    w.U32(login.sessionCounter);
    w.Bytes(login.clientNonce);
    w.Bytes(login.proof);
    // A false from either Text call drops the whole payload.
    if (!w.Text(login.user, kMaxUserBytes) || !w.Text(login.deviceName, kMaxDeviceNameBytes))
        return std::nullopt;
    return w.Take();
}

std::optional<LoginRequest> ParseLogin(std::span<const uint8_t> payload)
{
    return ParseWhole<LoginRequest>(payload, [](WireReader& r) {
        LoginRequest login;
        login.sessionCounter = r.U32();
        r.Bytes(login.clientNonce);
        r.Bytes(login.proof);
        login.user = r.Text(kMaxUserBytes);
        login.deviceName = r.Text(kMaxDeviceNameBytes);
        return login;
    });
}

std::vector<uint8_t> EncodeLoginReply(const LoginReply& reply)
{
    WireWriter w;
    w.U32(reply.status);
    w.U32(reply.sessionId);
    return w.Take();
}

std::optional<LoginReply> ParseLoginReply(std::span<const uint8_t> payload)
{
    return ParseWhole<LoginReply>(payload, [](WireReader& r) {
        LoginReply reply;
        reply.status = r.U32();
        reply.sessionId = r.U32();
        return reply;
    });
}

std::vector<uint8_t> EncodeGetConfig(const GetConfigRequest& request)
{
    WireWriter w;
    w.U32(request.command);
    w.U32(request.maxBytes);
    return w.Take();
}

std::optional<GetConfigRequest> ParseGetConfig(std::span<const uint8_t> payload)
{
    return ParseWhole<GetConfigRequest>(payload, [](WireReader& r) {
        GetConfigRequest request;
        request.command = r.U32();
        request.maxBytes = r.U32();
        return request;
    });
}

std::vector<uint8_t> EncodeStatusWithBlock(const StatusWithBlock& reply)
{
    WireWriter w;
    w.U32(reply.status);
    w.Bytes(reply.block);
    return w.Take();
}

std::optional<StatusWithBlock> ParseStatusWithBlock(std::span<const uint8_t> payload)
{
    return ParseWhole<StatusWithBlock>(payload, [](WireReader& r) {
        StatusWithBlock reply;
        reply.status = r.U32();
        // The block is whatever follows the status, so its length is the payload length minus 4.
        reply.block = r.Rest();
        return reply;
    });
}

std::vector<uint8_t> EncodeSetConfig(const SetConfigRequest& request)
{
    WireWriter w;
    w.U32(request.command);
    w.Bytes(request.block);
    return w.Take();
}

std::optional<SetConfigRequest> ParseSetConfig(std::span<const uint8_t> payload)
{
    return ParseWhole<SetConfigRequest>(payload, [](WireReader& r) {
        SetConfigRequest request;
        request.command = r.U32();
        // Same form as the GetConfig reply's block: a u32 then all remaining bytes.
        request.block = r.Rest();
        return request;
    });
}

std::optional<std::vector<uint8_t>> EncodeUpgradeBegin(const UpgradeBeginRequest& request)
{
    WireWriter w;
    w.U32(request.kind);
    w.U64(request.fileBytes);
    if (!w.Text(request.fileName, kMaxFileNameBytes))
        return std::nullopt;
    return w.Take();
}

std::optional<UpgradeBeginRequest> ParseUpgradeBegin(std::span<const uint8_t> payload)
{
    return ParseWhole<UpgradeBeginRequest>(payload, [](WireReader& r) {
        UpgradeBeginRequest request;
        request.kind = r.U32();
        request.fileBytes = r.U64();
        request.fileName = r.Text(kMaxFileNameBytes);
        return request;
    });
}

std::vector<uint8_t> EncodeUpgradeBeginReply(const UpgradeBeginReply& reply)
{
    WireWriter w;
    w.U32(reply.status);
    w.U32(reply.chunkBytes);
    return w.Take();
}

std::optional<UpgradeBeginReply> ParseUpgradeBeginReply(std::span<const uint8_t> payload)
{
    return ParseWhole<UpgradeBeginReply>(payload, [](WireReader& r) {
        UpgradeBeginReply reply;
        reply.status = r.U32();
        reply.chunkBytes = r.U32();
        return reply;
    });
}

std::vector<uint8_t> EncodeU32(uint32_t value)
{
    WireWriter w;
    w.U32(value);
    return w.Take();
}

std::optional<uint32_t> ParseU32(std::span<const uint8_t> payload)
{
    return ParseWhole<uint32_t>(payload, [](WireReader& r) { return r.U32(); });
}

uint32_t Crc32(uint32_t crc, std::span<const uint8_t> bytes)
{
    // Built on first use; C++ initialises a function-local static once even when first calls run
    // concurrently.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // Inverting on entry and on exit lets pieces chain: Crc32(Crc32(0, a), b) equals Crc32(0, a
    // followed by b).
    crc = ~crc;
    for (const uint8_t byte : bytes)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace harlan
