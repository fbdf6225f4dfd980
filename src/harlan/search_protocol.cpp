/*
 * Encodes and parses the search datagrams with WireWriter and WireReader. Each datagram starts
 * with a 12-byte header: the magic, a 16-bit type, a reserved zero and the request id, all
 * little-endian. An answer then carries the device's fixed-size network fields, ports and numbers,
 * followed by three length-prefixed texts. A parser returns nothing unless the header has the
 * expected type and every byte of the datagram is used.
 */
#include "harlan/search_protocol.h"

#include "harlan/wire_bytes.h"

namespace harlan {

namespace {

void Header(WireWriter& w, uint16_t type, uint32_t requestId)
{
    w.Bytes(kSearchMagic);
    w.U16(type);
    // The reserved field is written as zero, and ReadHeader refuses any other value.
    w.U16(0);
    w.U32(requestId);
}

// The request id when the header is ours and of that type.
std::optional<uint32_t> ReadHeader(WireReader& r, uint16_t type)
{
    std::array<uint8_t, 4> magic{};
    r.Bytes(magic);
    const uint16_t seenType = r.U16();
    const uint16_t reserved = r.U16();
    const uint32_t requestId = r.U32();
    // A single check after all the reads is enough, because a failed reader stays failed and
    // returns zeros from then on.
    if (!r.ok() || magic != kSearchMagic || seenType != type || reserved != 0)
        return std::nullopt;
    return requestId;
}

}  // namespace

std::vector<uint8_t> EncodeSearchRequest(uint32_t requestId)
{
    WireWriter w;
    Header(w, kSearchRequestType, requestId);
    return w.Take();
}

std::optional<uint32_t> ParseSearchRequest(std::span<const uint8_t> datagram)
{
    WireReader r(datagram);
    const auto requestId = ReadHeader(r, kSearchRequestType);
    // A request is the header alone, so any trailing byte means the datagram is not a request.
    if (!requestId || !r.done())
        return std::nullopt;
    return requestId;
}

std::optional<std::vector<uint8_t>> EncodeSearchAnswer(const SearchAnswer& a)
{
    WireWriter w;
    Header(w, kSearchAnswerType, a.requestId);
    w.Bytes(a.mac);
    w.U16(0);
    w.Bytes(a.address);
    w.Bytes(a.subnetMask);
    w.Bytes(a.gateway);
    w.U16(a.httpPort);
    w.U16(a.controlPort);
    w.U32(a.firmwareVersion);
    w.U32(a.deviceType);
    w.U32(a.channels);
    // Each text may be at most kMaxSearchTextBytes (31) long; if one is longer, no answer is
    // produced at all rather than a partial one.
    if (!w.Text(a.name, kMaxSearchTextBytes) || !w.Text(a.model, kMaxSearchTextBytes) ||
        !w.Text(a.serial, kMaxSearchTextBytes))
        return std::nullopt;
    return w.Take();
}

std::optional<SearchAnswer> ParseSearchAnswer(std::span<const uint8_t> datagram)
{
    // The largest answer we encode is 48 fixed bytes (12 header, 6 MAC, 2 reserved, 12 of
    // addresses, 4 of ports, 12 of numbers) plus three texts of at most 1+31 bytes, 144 in all, so
    // anything over 512 is dropped before parsing.
    if (datagram.size() > kMaxSearchAnswerBytes)
        return std::nullopt;
    WireReader r(datagram);
    const auto requestId = ReadHeader(r, kSearchAnswerType);
    if (!requestId)
        return std::nullopt;
    SearchAnswer a;
    a.requestId = *requestId;
    r.Bytes(a.mac);
    // The two bytes after the MAC are skipped without checking their value, unlike the header's
    // reserved field.
    r.U16();
    r.Bytes(a.address);
    r.Bytes(a.subnetMask);
    r.Bytes(a.gateway);
    a.httpPort = r.U16();
    a.controlPort = r.U16();
    a.firmwareVersion = r.U32();
    a.deviceType = r.U32();
    a.channels = r.U32();
    a.name = r.Text(kMaxSearchTextBytes);
    a.model = r.Text(kMaxSearchTextBytes);
    a.serial = r.Text(kMaxSearchTextBytes);
    // done() holds only if every read succeeded and no bytes are left over.
    if (!r.done())
        return std::nullopt;
    return a;
}

}  // namespace harlan
