/*
 * Builds the set command for one device: the device's current MAC first, then an element for each
 * change present, and the network mode last. Texts go out converted by ToAnsi, except the name,
 * which AddName encodes the way the device reported its own name (the flags DecodeReplyRecord
 * set), so a new name is written back in the form the device used.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "comm/code_pages.h"
#include "discovery/sq610/model_codes.h"
#include "discovery/sq610/sq610_codec.h"
#include "discovery/sq610/sq610_element_writer.h"

namespace {

constexpr uint8_t kNameLength = 40;
constexpr uint8_t kAuthLength = 40;
constexpr uint8_t kPppoeLength = 32;
constexpr uint8_t kPortTextLength = 5;
constexpr int kUtf8NameLimit = 40;      // characters; a longer name converts to nothing
constexpr int kPlainNameScratch = 128;  // UTF-8 bytes looked at for the byte-order-mark choice
// 18 units after FF FE make 38 bytes, and 3 plus 37 bytes after EF BB BF make 40, so both fit the
// 40-byte Name element.
constexpr size_t kUtf16NameUnits = 18;
constexpr size_t kBomNameBytes = 37;  // after EF BB BF
constexpr size_t kPlainNameBytes = 39;

void AddText(Sq610ElementWriter& writer, Sq610Tag tag, uint8_t length, const std::string& text)
{
    writer.Add(tag, length, text.data(), text.size());
}

void AddPort(Sq610ElementWriter& writer, Sq610Tag tag, uint16_t port)
{
    char text[8];
    // A port has at most five digits, as in 65535, so the text fills the 5-byte element without
    // its NUL; a shorter one like 80 leaves zeros after it.
    const int n = std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(port));
    writer.Add(tag, kPortTextLength, text, static_cast<size_t>(n));
}

// True when the byte at i leads a complete UTF-8 sequence inside text.
bool StartsCompleteSequence(const std::string& text, size_t i)
{
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t followers = 0;
    if (lead >= 0xC0 && lead <= 0xDF)
        followers = 1;
    else if (lead >= 0xE0 && lead <= 0xEF)
        followers = 2;
    else if (lead >= 0xF0 && lead <= 0xF7)
        followers = 3;
    else
        return false;
    // The followers must lie inside text: with size 3, a lead at index 1 needing 2 followers gives
    // 3 >= 3 and is refused.
    if (i + followers >= text.size())
        return false;
    for (size_t k = 1; k <= followers; ++k) {
        const auto b = static_cast<uint8_t>(text[i + k]);
        if (b < 0x80 || b > 0xBF)
            return false;
    }
    return true;
}

// A name for a device that reported it without byte-order mark or in ANSI: UTF-8 marked
// with a byte-order mark when it holds non-ASCII text that is valid at its first such byte.
std::string PlainNameValue(const std::u16string& name)
{
    char utf8[kPlainNameScratch] = {};
    WideToUtf8(utf8, name.c_str(), kPlainNameScratch, 0);
    const std::string text(utf8);
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<uint8_t>(text[i]) < 0x80)
            continue;
        // Only the first non-ASCII byte decides: if a complete sequence starts there, the name
        // gets the mark and 37 bytes; otherwise it goes without the mark.
        if (StartsCompleteSequence(text, i))
            return "\xEF\xBB\xBF" + text.substr(0, kBomNameBytes);
        break;
    }
    return text.substr(0, kPlainNameBytes);
}

std::string Utf16NameValue(const std::u16string& name)
{
    std::string value = "\xFF\xFE";
    for (size_t i = 0; i < name.size() && i < kUtf16NameUnits; ++i) {
        value.push_back(static_cast<char>(name[i] & 0xFF));
        value.push_back(static_cast<char>(name[i] >> 8));
    }
    return value;
}

void AddName(Sq610ElementWriter& writer, const DeviceRecord& target, const std::u16string& name)
{
    if ((target.flags & RecordFlag::kNameFromUtf8Element) && ModelSupportsUtf8Name(target.modelCode)) {
        char utf8[kNameLength] = {};
        // WideToUtf8 is given the 40-byte buffer and the 40-character limit; the whole buffer is
        // sent, zeros included.
        WideToUtf8(utf8, name.c_str(), kNameLength, kUtf8NameLimit);
        writer.Add(Sq610Tag::Utf8Name, kNameLength, utf8, sizeof utf8);
    } else if (target.flags & RecordFlag::kNameUtf16Bom) {
        AddText(writer, Sq610Tag::Name, kNameLength, Utf16NameValue(name));
    } else {
        AddText(writer, Sq610Tag::Name, kNameLength, PlainNameValue(name));
    }
}

// Four characters go as they are; any other length sends its first three bytes.
void AddModelCode(Sq610ElementWriter& writer, const std::string& code)
{
    std::string lower = code;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // "AB12" goes as "ab12"; "12345" sends "123", and "12" sends "12" and a zero byte.
    const uint8_t length = lower.size() == 4 ? 4 : 3;
    AddText(writer, Sq610Tag::ModelCode, length, lower);
}

}  // namespace

Sq610Command BuildSetCommand(const DeviceRecord& target, const SetCommandChanges& changes)
{
    Sq610Command command{};
    Sq610ElementWriter writer(command);
    // The target's current MAC goes first so only that device takes the command; a new MAC follows
    // as a second Mac element.
    writer.Add(Sq610Tag::Mac, 6, target.mac, sizeof target.mac);
    if (changes.newMac)
        writer.Add(Sq610Tag::Mac, 6, changes.newMac->data(), changes.newMac->size());
    if (changes.authUser)
        AddText(writer, Sq610Tag::AuthUser, kAuthLength, ToAnsi(*changes.authUser));
    if (changes.authPassword)
        AddText(writer, Sq610Tag::AuthPassword, kAuthLength, ToAnsi(*changes.authPassword));
    if (changes.name)
        AddName(writer, target, *changes.name);
    if (changes.ipv4Address)
        writer.Add(Sq610Tag::Ipv4Address, 4, changes.ipv4Address->data(), 4);
    if (changes.subnetMask)
        writer.Add(Sq610Tag::SubnetMask, 4, changes.subnetMask->data(), 4);
    if (changes.gateway)
        writer.Add(Sq610Tag::Gateway, 4, changes.gateway->data(), 4);
    if (changes.httpPort)
        AddPort(writer, Sq610Tag::HttpPort, *changes.httpPort);
    if (changes.pppoeAccount)
        AddText(writer, Sq610Tag::PppoeAccount, kPppoeLength, ToAnsi(*changes.pppoeAccount));
    if (changes.pppoePassword)
        AddText(writer, Sq610Tag::PppoePassword, kPppoeLength, ToAnsi(*changes.pppoePassword));
    if (changes.udpToolPort)
        AddPort(writer, Sq610Tag::UdpToolPort, *changes.udpToolPort);
    if (changes.modelCode)
        AddModelCode(writer, *changes.modelCode);
    // The mode is always sent; when changes.mode was left at its default, it carries the static
    // bytes FF FF FF FF.
    uint8_t mode[4];
    NetworkModeBytes(changes.mode, mode);
    writer.Add(Sq610Tag::NetworkMode, 4, mode, sizeof mode);
    return command;
}
