/*
 * Turns one SQ610 reply record into a DeviceRecord. WalkElements steps through the
 * tag-length-value elements after the magic, and StoreElement copies each known one into the
 * record, except the two name elements, which wait in NameBuffers. After the walk, FillName picks
 * one name source and notes its encoding in the record's flags, and CleanText tidies the name and
 * firmware text. DecodeReplyRecord then drops PPPoE texts that do not apply and refuses a record
 * without a device address.
 */
#include <algorithm>
#include <cctype>
#include <cstring>

#include "comm/code_pages.h"
#include "comm/text_copy.h"
#include "comm/url_text.h"
#include "discovery/lan_address.h"
#include "discovery/sq610/sq610_codec.h"

namespace {

constexpr size_t kNameBufferSize = 40;
constexpr int kNameMaxBytes = 39;
constexpr int kFirmwareMaxBytes = 31;
constexpr size_t kModelCodeDigits = 8;  // the eighth is forced to NUL
constexpr size_t kExtendedBlockSize = 106;

// What the element walk collects besides the record's own fields.
struct NameBuffers {
    char raw[kNameBufferSize] = {};      // from Name
    char encoded[kNameBufferSize] = {};  // from Utf8Name
};

struct ElementValue {
    const uint8_t* bytes;
    size_t length;
};

// Copies the value into a fixed-width field; a short value leaves the rest zero, so a
// read never reaches past the element.
void CopyFixed(const ElementValue& v, void* field, size_t width)
{
    std::memset(field, 0, width);
    std::memcpy(field, v.bytes, std::min(v.length, width));
}

uint16_t ReadU16(const ElementValue& v)
{
    uint8_t bytes[2] = {};
    CopyFixed(v, bytes, sizeof bytes);
    // Little-endian: bytes 50 00 give 80; a one-byte value keeps a zero high byte.
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Like atoi over at most seven characters: leading spaces and a sign, digits up to the first
// other character, 0 without digits; the low 16 bits are kept.
uint16_t ParseModelCode(const ElementValue& v)
{
    char text[kModelCodeDigits] = {};
    std::memcpy(text, v.bytes, std::min(v.length, kModelCodeDigits));
    // At most seven characters are read; " 362" gives 362 and "-1" gives 65535, the low 16 bits of
    // -1.
    text[kModelCodeDigits - 1] = '\0';
    const char* p = text;
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long value = 0;
    while (*p >= '0' && *p <= '9')
        value = value * 10 + (*p++ - '0');
    return static_cast<uint16_t>(negative ? -value : value);
}

void StoreExtended(const ElementValue& v, DeviceRecord* out)
{
    std::memset(out->pppoeAccount, 0, sizeof out->pppoeAccount);
    std::memset(out->pppoePassword, 0, sizeof out->pppoePassword);
    std::memset(out->extendedTail, 0, sizeof out->extendedTail);
    // Only a block of at most 106 bytes is split, each field taking what is left up to its width;
    // a longer block leaves all three zero, yet the record is still marked as having one.
    if (v.length <= kExtendedBlockSize) {
        // The block is the two PPPoE texts followed by a tail we keep as it came.
        ElementValue rest = v;
        for (auto [field, width] : {std::pair<void*, size_t>{out->pppoeAccount, sizeof out->pppoeAccount},
                                    {out->pppoePassword, sizeof out->pppoePassword},
                                    {out->extendedTail, sizeof out->extendedTail}}) {
            const size_t n = std::min(rest.length, width);
            std::memcpy(field, rest.bytes, n);
            rest = {rest.bytes + n, rest.length - n};
        }
    }
    out->flags |= RecordFlag::kHasExtended;
}

void StoreElement(Sq610Tag tag, const ElementValue& v, DeviceRecord* out, NameBuffers* names)
{
    switch (tag) {
    case Sq610Tag::Mac:
        CopyFixed(v, out->mac, sizeof out->mac);
        out->flags |= RecordFlag::kValid;
        break;
    case Sq610Tag::Ipv4Address:
        out->ipVersion = kIpVersion4;
        CopyFixed(v, out->ipv4Address, sizeof out->ipv4Address);
        break;
    case Sq610Tag::SubnetMask:
        CopyFixed(v, out->subnetMask, sizeof out->subnetMask);
        break;
    case Sq610Tag::Gateway:
        CopyFixed(v, out->gateway, sizeof out->gateway);
        break;
    case Sq610Tag::HttpPort:
        out->httpPort = ReadU16(v);
        out->httpPortAlt = out->httpPort;
        break;
    case Sq610Tag::NetworkMode:
        CopyFixed(v, out->networkMode, sizeof out->networkMode);
        break;
    // The name elements go into NameBuffers, not the record: FillName chooses between them after
    // the walk, so their order in the record does not matter.
    case Sq610Tag::Name:
        CopyFixed({v.bytes, std::min<size_t>(v.length, kNameMaxBytes)}, names->raw, sizeof names->raw);
        break;
    case Sq610Tag::FirmwareVersion:
        CopyFixed({v.bytes, std::min<size_t>(v.length, kFirmwareMaxBytes)}, out->firmwareVersion,
                  sizeof out->firmwareVersion);
        break;
    case Sq610Tag::PppoeAccount:
        CopyFixed(v, out->pppoeAccount, sizeof out->pppoeAccount);
        break;
    case Sq610Tag::PppoePassword:
        CopyFixed(v, out->pppoePassword, sizeof out->pppoePassword);
        break;
    case Sq610Tag::UdpToolPort:
        out->udpToolPort = ReadU16(v);
        break;
    case Sq610Tag::ModelCode:
        out->modelCode = ParseModelCode(v);
        break;
    case Sq610Tag::Utf8Name:
        CopyFixed({v.bytes, std::min<size_t>(v.length, kNameMaxBytes)}, names->encoded, sizeof names->encoded);
        out->flags |= RecordFlag::kNameFromUtf8Element;
        break;
    case Sq610Tag::Extended:
        StoreExtended(v, out);
        break;
    case Sq610Tag::ExtendedText:
        // ExtendedText is kept only when an Extended element came earlier in the same record.
        if (out->flags & RecordFlag::kHasExtended)
            CopyFixed(v, out->extendedText, sizeof out->extendedText);
        break;
    case Sq610Tag::Ipv6Address:
        // A later address element sets ipVersion again, so the last of Ipv4Address and Ipv6Address
        // decides it.
        out->ipVersion = kIpVersion6;
        CopyFixed(v, out->ipv6Address, sizeof out->ipv6Address);
        break;
    default:
        break;
    }
}

void WalkElements(const uint8_t* record, size_t length, DeviceRecord* out, NameBuffers* names)
{
    size_t pos = kSq610MagicSize;
    while (pos < length) {
        const auto tag = static_cast<Sq610Tag>(record[pos]);
        // The walk stops at End, at a tag with no length byte after it, or at a value running past
        // length; elements already stored stay.
        if (tag == Sq610Tag::End || pos + 1 >= length)
            return;
        const size_t valueLength = record[pos + 1];
        const size_t valueStart = pos + 2;
        // pos + 1 < length holds here, so valueStart <= length and the subtraction cannot wrap;
        // length 10, pos 6 and valueLength 5 give 5 > 2, and the walk stops.
        if (valueLength > length - valueStart)
            return;
        StoreElement(tag, {record + valueStart, valueLength}, out, names);
        pos = valueStart + valueLength;
    }
}

void PercentDecodeInto(const char* text, char* out, int maxBytes)
{
    int count = maxBytes;
    out[0] = '\0';
    PercentDecode(text, out, &count);
}

// A Name value after FF FE: UTF-16LE units up to the first zero unit; a last odd byte is a
// unit with a zero high byte.
void DecodeUtf16Name(const char* raw, char* name)
{
    // (39 - 2 + 1) / 2 = 19 units: bytes 2 to 37 make 18 full units and byte 38 a last unit with a
    // zero high byte; wide keeps room for a terminating zero.
    constexpr size_t kUnits = (kNameMaxBytes - 2 + 1) / 2;
    char16_t wide[kUnits + 1] = {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(raw);
    for (size_t i = 0, at = 2; i < kUnits && at < kNameMaxBytes; ++i, at += 2) {
        const uint8_t high = at + 1 < kNameMaxBytes ? bytes[at + 1] : 0;
        wide[i] = static_cast<char16_t>(bytes[at] | (high << 8));
        if (wide[i] == 0)
            break;
    }
    WideToUtf8(name, wide, kNameMaxBytes, 0);
}

void FillName(const NameBuffers& names, DeviceRecord* out)
{
    const auto* raw = reinterpret_cast<const uint8_t*>(names.raw);
    // Order of choice: a Utf8Name element, then a Name starting FF FE, then one starting EF BB BF,
    // then ANSI; the flag set here tells BuildSetCommand how to write a new name back.
    if (names.encoded[0] != '\0') {
        PercentDecodeInto(names.encoded, out->name, kNameMaxBytes);
    } else if (raw[0] == 0xFF && raw[1] == 0xFE) {
        DecodeUtf16Name(names.raw, out->name);
        out->flags |= RecordFlag::kNameUtf16Bom;
    } else if (raw[0] == 0xEF && raw[1] == 0xBB && raw[2] == 0xBF) {
        CopyTextCut(out->name, kNameMaxBytes, names.raw + 3);
        out->flags |= RecordFlag::kNameUtf8Bom;
    } else {
        AnsiToUtf8(out->name, names.raw, kNameMaxBytes - 1);
        out->flags |= RecordFlag::kNameAnsi;
    }
    out->name[sizeof out->name - 1] = '\0';
}

// Escapes that survived are decoded once more, and only then are line breaks, which would
// break the list and the log, made spaces: "%0d%0a" must not turn into a line break after it.
void CleanText(char* text, size_t size, int maxBytes)
{
    text[size - 1] = '\0';
    if (std::strchr(text, '%') != nullptr) {
        // Decoding reads from a copy because it writes into text itself.
        char copy[kNameBufferSize];
        std::memcpy(copy, text, size);
        PercentDecodeInto(copy, text, maxBytes);
    }
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n')
            *p = ' ';
    }
}

bool PppoeInUse(const DeviceRecord& r)
{
    const uint8_t* m = r.networkMode;
    const bool allZero = m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 0;
    // This is the same test NetworkModeText uses for "PPPOE": not all zero, and neither byte 0 nor
    // byte 1 is FF.
    return !(allZero || m[0] == 0xFF || m[1] == 0xFF);
}

}  // namespace

bool DecodeReplyRecord(const uint8_t* record, size_t length, DeviceRecord* out)
{
    *out = DeviceRecord{};
    // The source kind is set before any refusal, so out is a cleared UDP record even when false is
    // returned.
    out->sourceKind = SourceKind::kUdpReply;
    if (record == nullptr)
        return false;
    NameBuffers names;
    WalkElements(record, length, out, &names);
    FillName(names, out);
    CleanText(out->name, sizeof out->name, kNameMaxBytes);
    CleanText(out->firmwareVersion, sizeof out->firmwareVersion, kFirmwareMaxBytes);
    // Without an Extended block, the PPPoE texts are kept only for a device in PPPoE mode.
    if (!(out->flags & RecordFlag::kHasExtended) && !PppoeInUse(*out)) {
        std::memset(out->pppoeAccount, 0, sizeof out->pppoeAccount);
        std::memset(out->pppoePassword, 0, sizeof out->pppoePassword);
    }
    // The address test runs on the finished record, after every element is stored.
    if (!HasDeviceAddress(*out))
        return false;
    if (out->modelCode == kModelCodeTwoStream) {
        out->deviceKind = kDeviceKindTwoStream;
        out->flags |= RecordFlag::kModel362;
    }
    // This is set on every accepted record, whether or not a Mac element came.
    out->flags |= RecordFlag::kValid;
    return true;
}
