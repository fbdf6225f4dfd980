/*
 * Reads and writes single INI values by loading the whole file into an IniDocument on every call.
 * Reads share LoadForReading, so a missing, unreadable or oversized file parses as an empty
 * document and gives the default. Writes parse the current bytes, change one value and replace the
 * file, and they stop when the file exists but could not be read whole. The parsers turn stored
 * text into numbers.
 */
#include "app/profile.h"

#include <cstdio>

#include "app/ini_document.h"
#include "comm/hex_digit.h"
#include "platform/file_store.h"

namespace {

// The one reading path, so a missing and a damaged file behave alike for readers.
IniDocument LoadForReading(const std::string& path)
{
    std::string bytes;
    if (ReadWholeFile(path, kMaxIniFileBytes, bytes) != FileReadStatus::Ok) {
        return {};
    }
    return IniDocument::Parse(bytes);
}

}  // namespace

bool IsMissingValue(std::string_view value)
{
    return value == kMissingValue;
}

std::string ReadProfileString(const std::string& path, std::string_view section, std::string_view key,
                              std::string_view defaultValue, size_t bufferSize)
{
    // A zero size has no room even for the terminating zero, so the result is empty, not the
    // default.
    if (bufferSize == 0) {
        return {};
    }
    const IniDocument document = LoadForReading(path);
    const std::string_view value = document.Find(section, key).value_or(defaultValue);
    // Cut as a buffer of bufferSize bytes would hold it: "abcdef" with size 4 gives "abc".
    return std::string(value.substr(0, bufferSize - 1));
}

int ReadProfileInt(const std::string& path, std::string_view section, std::string_view key, int defaultValue)
{
    const IniDocument document = LoadForReading(path);
    const auto value = document.Find(section, key);
    // Only a missing or empty value gives the default; "abc" is present and reads as 0.
    if (!value || value->empty()) {
        return defaultValue;
    }
    return ParseLeadingDecimal(*value);
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key, std::string_view value)
{
    std::string bytes;
    const FileReadStatus status = ReadWholeFile(path, kMaxIniFileBytes, bytes);
    // Rewriting a file we could not read whole would throw away what we could not see.
    if (status != FileReadStatus::Ok && status != FileReadStatus::Missing) {
        return false;
    }
    // A missing file leaves bytes empty, so the new value is set into a document parsed from
    // nothing.
    IniDocument document = IniDocument::Parse(bytes);
    if (!document.Set(section, key, value)) {
        return false;
    }
    return ReplaceFileAtomically(path, document.Serialize());
}

bool WriteProfileInt(const std::string& path, std::string_view section, std::string_view key, int value)
{
    return WriteProfileString(path, section, key, std::to_string(value));
}

int32_t ParseLeadingDecimal(std::string_view text)
{
    size_t pos = text.find_first_not_of(" \t");
    if (pos == std::string_view::npos) {
        return 0;
    }
    const bool negative = text[pos] == '-';
    if (text[pos] == '-' || text[pos] == '+') {
        ++pos;
    }
    uint32_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        magnitude = magnitude * 10u + static_cast<uint32_t>(text[pos] - '0');
    }
    // The negation is done on unsigned values, so it wraps instead of overflowing: "-5" makes
    // 4294967291, which the cast turns back into -5.
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

uint32_t ParseLenientHex(std::string_view text)
{
    uint32_t value = 0;
    for (const char c : text) {
        if (c == 'x' || c == 'X') {
            // An x throws away the digits before it, so the "0" of "0x200" is dropped.
            value = 0;
            continue;
        }
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            break;
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return value;
}

std::string FormatUpperHex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}
