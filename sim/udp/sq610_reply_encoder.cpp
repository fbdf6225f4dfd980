/*
 * Builds SQ610 reply records byte by byte, and the malformed datagrams a test burst mixes in among
 * them. RecordWriter starts each record with the magic, appends tag–length–value elements whose
 * values are cut or zero-filled to the stated length, and closes the record with the End tag.
 * EncodeReplyRecord drives it through the device's elements in a fixed order and hands names,
 * ports, model code, addresses and the extended block to helpers. TruncateRecord walks a finished
 * record's elements to find where to cut it. JunkDatagram picks one of three junk forms from the
 * datagram's number in the burst.
 */
#include "sim/udp/sq610_reply_encoder.h"

#include <algorithm>
#include <cstring>

#include "comm/url_text.h"
#include "comm/utf8.h"
#include "discovery/sq610/sq610_tag.h"
#include "sim/core/sim_text.h"

namespace {

constexpr size_t kGarbageSize = 64;

class RecordWriter {
public:
    // Every record begins with the magic, so the writer holds it before the first element is
    // added.
    RecordWriter() : m_bytes(kSq610Magic, kSq610Magic + kSq610MagicSize) {}

    // The value is cut or zero-filled to length.
    void Add(Sq610Tag tag, uint8_t length, const void* value, size_t valueSize)
    {
        m_bytes.push_back(static_cast<uint8_t>(tag));
        m_bytes.push_back(length);
        const auto* p = static_cast<const uint8_t*>(value);
        // Only length bytes are taken and the rest are zeros: a 2-byte port in a 5-byte element
        // ends with 3 zeros, and a 50-byte text in a 40-byte element loses its last 10 bytes.
        const size_t n = std::min<size_t>(valueSize, length);
        m_bytes.insert(m_bytes.end(), p, p + n);
        m_bytes.insert(m_bytes.end(), length - n, 0);
    }
    void Add(Sq610Tag tag, uint8_t length, const std::string& text) { Add(tag, length, text.data(), text.size()); }
    void AddRaw(const std::vector<uint8_t>& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }

    // Appends End and moves the bytes out, so each writer yields one record and this is called
    // once.
    std::vector<uint8_t> Finish()
    {
        m_bytes.push_back(static_cast<uint8_t>(Sq610Tag::End));
        return std::move(m_bytes);
    }

private:
    std::vector<uint8_t> m_bytes;
};

// The byte-order mark FF FE comes first, then each UTF-16 unit low byte first, so 'A' (0x0041)
// becomes 41 00; Add later cuts the whole value to kReplyNameLength bytes.
std::string Utf16NameValue(const std::string& utf8)
{
    std::string value = "\xFF\xFE";
    for (char16_t unit : Utf8ToUtf16(utf8)) {
        value.push_back(static_cast<char>(unit & 0xFF));
        value.push_back(static_cast<char>(unit >> 8));
    }
    return value;
}

void AddName(RecordWriter& writer, const DeviceProfile& device)
{
    switch (device.nameEncoding) {
    case NameEncoding::Ansi:
        writer.Add(Sq610Tag::Name, kReplyNameLength, Utf8ToAnsiText(device.name));
        break;
    case NameEncoding::Utf16Bom:
        writer.Add(Sq610Tag::Name, kReplyNameLength, Utf16NameValue(device.name));
        break;
    case NameEncoding::Utf8Bom:
        // The UTF-8 byte-order mark counts against the 40 bytes, which leaves 37 for the name
        // itself.
        writer.Add(Sq610Tag::Name, kReplyNameLength, "\xEF\xBB\xBF" + device.name);
        break;
    case NameEncoding::Utf8Name:
        // Such devices also fill the plain Name for scanners that do not know Utf8Name.
        writer.Add(Sq610Tag::Name, kReplyNameLength, Utf8ToAnsiText(device.name));
        // Each escaped byte takes three characters, so the escaped text can run past the 40-byte
        // width and is cut like any other value.
        writer.Add(Sq610Tag::Utf8Name, kReplyNameLength, PercentEscapeName(device.name));
        break;
    }
}

void AddPort(RecordWriter& writer, Sq610Tag tag, uint16_t port)
{
    // The port is little-endian in the first two bytes of a 5-byte element: 8080 (0x1F90) is
    // written 90 1F 00 00 00.
    const uint8_t value[2] = {static_cast<uint8_t>(port & 0xFF), static_cast<uint8_t>(port >> 8)};
    writer.Add(tag, kReplyPortLength, value, sizeof value);
}

void AddModelCode(RecordWriter& writer, const std::string& code)
{
    // The element is at least kReplyModelCodeLength and at most kReplyModelCodeMaxLength bytes
    // wide: a 2-character code gets 4 bytes ending in 2 zeros, and a 10-character code is cut to
    // 8.
    const auto length =
        static_cast<uint8_t>(std::clamp<size_t>(code.size(), kReplyModelCodeLength, kReplyModelCodeMaxLength));
    writer.Add(Sq610Tag::ModelCode, length, code);
}

// Layout: the PPPoE account in bytes 0–31, the password in 32–63, then the block's tail from byte
// 64, each cut to its room with the rest zero; a 72-byte block leaves 8 bytes for the tail.
std::vector<uint8_t> ExtendedValue(const DeviceProfile& device, const ExtendedBlock& block)
{
    std::vector<uint8_t> value(block.size, 0);
    const std::string account = Utf8ToAnsiText(device.pppoeAccount);
    const std::string password = Utf8ToAnsiText(device.pppoePassword);
    std::memcpy(value.data(), account.data(), std::min<size_t>(account.size(), kReplyTextLength));
    std::memcpy(value.data() + kReplyTextLength, password.data(), std::min<size_t>(password.size(), kReplyTextLength));
    const size_t tailRoom = block.size - 2 * kReplyTextLength;
    std::memcpy(value.data() + 2 * kReplyTextLength, block.tail.data(), std::min(block.tail.size(), tailRoom));
    return value;
}

void AddExtended(RecordWriter& writer, const DeviceProfile& device)
{
    if (!device.extended)
        return;
    const std::vector<uint8_t> value = ExtendedValue(device, *device.extended);
    writer.Add(Sq610Tag::Extended, static_cast<uint8_t>(value.size()), value.data(), value.size());
    if (device.extendedText) {
        const std::string& text = *device.extendedText;
        // ExtendedText is cut to kExtendedTextMaxSize bytes, and it is sent only after an Extended
        // element, because the function returns early when there is none.
        const auto length = static_cast<uint8_t>(std::min(text.size(), kExtendedTextMaxSize));
        writer.Add(Sq610Tag::ExtendedText, length, text);
    }
}

void AddAddresses(RecordWriter& writer, const DeviceProfile& device)
{
    // A claimed address, when set, is reported in place of the real one, and with neither there is
    // no Ipv4Address element; the mask and gateway are written in both cases.
    if (const auto& claimed = device.claimedIpv4Address ? device.claimedIpv4Address : device.ipv4Address)
        writer.Add(Sq610Tag::Ipv4Address, 4, claimed->data(), 4);
    writer.Add(Sq610Tag::SubnetMask, 4, device.subnetMask.data(), 4);
    writer.Add(Sq610Tag::Gateway, 4, device.gateway.data(), 4);
}

}  // namespace

std::string PercentEscapeName(const std::string& utf8)
{
    return PercentEncode(utf8, PercentEscapes::ControlsSpacesPercent);
}

std::vector<uint8_t> EncodeReplyRecord(const DeviceProfile& device)
{
    // Elements go out in this order, and the device's extraElements bytes are appended unchanged
    // just before End.
    RecordWriter writer;
    AddName(writer, device);
    writer.Add(Sq610Tag::Mac, 6, device.mac.data(), device.mac.size());
    writer.Add(Sq610Tag::FirmwareVersion, kReplyTextLength, Utf8ToAnsiText(device.firmwareVersion));
    AddAddresses(writer, device);
    AddPort(writer, Sq610Tag::HttpPort, device.httpPort);
    writer.Add(Sq610Tag::NetworkMode, 4, device.networkMode.data(), 4);
    writer.Add(Sq610Tag::PppoeAccount, kReplyTextLength, Utf8ToAnsiText(device.pppoeAccount));
    writer.Add(Sq610Tag::PppoePassword, kReplyTextLength, Utf8ToAnsiText(device.pppoePassword));
    AddPort(writer, Sq610Tag::UdpToolPort, device.udpToolPort);
    AddModelCode(writer, device.modelCode);
    AddExtended(writer, device);
    if (device.ipv6Address)
        writer.Add(Sq610Tag::Ipv6Address, 16, device.ipv6Address->data(), 16);
    writer.AddRaw(device.extraElements);
    return writer.Finish();
}

std::vector<uint8_t> TruncateRecord(const std::vector<uint8_t>& record)
{
    // Walks the elements that follow the magic, each a tag byte, a length byte and that many value
    // bytes; pos + 1 must be in range before the length byte can be read.
    size_t pos = kSq610MagicSize;
    while (pos + 1 < record.size() && record[pos] != static_cast<uint8_t>(Sq610Tag::End)) {
        if (record[pos] == static_cast<uint8_t>(Sq610Tag::HttpPort))
            return {record.begin(), record.begin() + static_cast<std::ptrdiff_t>(pos + 2 + record[pos + 1] / 2)};
        pos += 2 + record[pos + 1];
    }
    // Without an HttpPort element, the first half of the record is kept, for example 60 of 121
    // bytes.
    return {record.begin(), record.begin() + static_cast<std::ptrdiff_t>(record.size() / 2)};
}

std::vector<uint8_t> GarbageDatagram()
{
    std::vector<uint8_t> bytes(kGarbageSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
    return bytes;
}

namespace {

enum class JunkKind { Oversized, Packed, Garbage };

// The tenth-place rule is checked first: 19 is Oversized even though 19 % 3 is 1, 4 is Packed, and
// 0 and 2 are Garbage.
JunkKind JunkKindOf(uint32_t index)
{
    if (index % 10 == 9)
        return JunkKind::Oversized;
    return index % 3 == 1 ? JunkKind::Packed : JunkKind::Garbage;
}

}  // namespace

size_t JunkRecordsIn(uint32_t index, uint32_t packedRecords)
{
    // Only packed datagrams hold records that decode, so the count follows JunkKindOf.
    return JunkKindOf(index) == JunkKind::Packed ? packedRecords : 0;
}

std::vector<uint8_t> JunkDatagram(uint32_t index, uint32_t packedRecords, uint32_t variant, bool distinctMacs)
{
    std::vector<uint8_t> bytes;
    switch (JunkKindOf(index)) {
    case JunkKind::Oversized: {
        // One record of elements of a type nobody knows: it splits, and decodes to nothing.
        bytes.assign(kSq610Magic, kSq610Magic + kSq610MagicSize);
        // Fills the datagram with 257-byte elements (tag, length 255, 255 filler bytes) while a
        // whole one fits, then pads with 0xEE to exactly kJunkOversizedBytes; no End marker is
        // written.
        while (bytes.size() + 2 + 255 <= kJunkOversizedBytes) {
            bytes.push_back(0x7E);
            bytes.push_back(0xFF);
            bytes.insert(bytes.end(), 255, static_cast<uint8_t>(0xEE));
        }
        bytes.resize(kJunkOversizedBytes, 0xEE);
        break;
    }
    case JunkKind::Packed:
        for (uint32_t i = 0; i < packedRecords; ++i) {
            MacAddress mac = kJunkMac;
            if (distinctMacs) {
                // The MAC's last three octets are the low 24 bits of n: index 4 with 3 records per
                // datagram gives n of 12, 13 and 14, so the second record is 02:77:fd:00:00:0d.
                const uint32_t n = index * packedRecords + i;
                mac = {0x02,
                       0x77,
                       0xfd,
                       static_cast<uint8_t>(n >> 16),
                       static_cast<uint8_t>(n >> 8),
                       static_cast<uint8_t>(n)};
            }
            RecordWriter writer;
            writer.Add(Sq610Tag::Mac, 6, mac.data(), mac.size());
            writer.Add(Sq610Tag::Ipv4Address, 4, kJunkAddress.data(), kJunkAddress.size());
            const auto record = writer.Finish();
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        break;
    case JunkKind::Garbage: {
        // Bytes from 0x80 up can never spell the magic.
        uint32_t state = variant * 2654435761u + index;
        // The size is 1 to 1472 bytes, and the same variant and index always give the same
        // datagram.
        bytes.resize(1 + state % 1472);
        for (uint8_t& b : bytes) {
            state = state * 1103515245u + 12345u;
            // Each byte takes bits 16–23 of the next state, with the top bit set.
            b = static_cast<uint8_t>(0x80 | (state >> 16));
        }
        break;
    }
    }
    return bytes;
}
