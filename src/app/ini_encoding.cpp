/*
 * Converts between an INI file's bytes and the UTF-8 text the INI code works on, choosing the form
 * by the byte-order mark at the start. Decode strips the mark and records which one it was; Encode
 * puts the same mark back, so a file keeps its form across a read and a write. Plain files and
 * UTF-8 files with a mark pass their bytes through unchanged.
 */
#include "app/ini_encoding.h"

#include <cstdint>

#include "comm/utf8.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

std::u16string UnitsFromBytes(std::string_view bytes, bool littleEndian)
{
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // An odd last byte is dropped: 5 bytes after the mark give 2 units.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<uint8_t>(bytes[i]);
        const auto second = static_cast<uint8_t>(bytes[i + 1]);
        // Little-endian puts the second byte high: bytes 0x41 0x00 give unit 0x0041, big-endian
        // 0x4100.
        units += static_cast<char16_t>(littleEndian ? (second << 8) | first : (first << 8) | second);
    }
    return units;
}

}  // namespace

DecodedIniText DecodeIniBytes(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8Mark)) {
        return {std::string(bytes.substr(kUtf8Mark.size())), IniEncoding::Utf8Bom};
    }
    if (bytes.starts_with(kUtf16LeMark)) {
        return {Utf16ToUtf8(UnitsFromBytes(bytes.substr(2), true)), IniEncoding::Utf16Le};
    }
    if (bytes.starts_with(kUtf16BeMark)) {
        return {Utf16ToUtf8(UnitsFromBytes(bytes.substr(2), false)), IniEncoding::Utf16Be};
    }
    return {std::string(bytes), IniEncoding::Plain};
}

std::string EncodeIniText(std::string_view text, IniEncoding encoding)
{
    switch (encoding) {
    case IniEncoding::Plain:
        return std::string(text);
    case IniEncoding::Utf8Bom:
        return std::string(kUtf8Mark) + std::string(text);
    case IniEncoding::Utf16Le:
    case IniEncoding::Utf16Be:
        // Both UTF-16 forms leave the switch to share the unit writing below.
        break;
    }
    const bool littleEndian = encoding == IniEncoding::Utf16Le;
    std::string bytes(littleEndian ? kUtf16LeMark : kUtf16BeMark);
    for (const char16_t unit : Utf8ToUtf16(text)) {
        const auto high = static_cast<char>(unit >> 8);
        const auto low = static_cast<char>(unit & 0xFF);
        // Each unit goes out low byte first for little-endian and high byte first for big-endian,
        // matching the mark written above.
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}
