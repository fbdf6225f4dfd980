/*
 * Reads a text table of MAC address ranges into two lists, and tests a six-byte address against
 * one list. LoadMacRanges reads the file up to a size bound and passes the text to ParseMacRanges.
 * ParseMacRanges walks the lines and switches the current table at each section header. It appends
 * each line that ReadRange accepts; ReadRange checks the address with ReadMac and the count with
 * ReadCount. MacInRanges turns the address into a number with MacToNumber and scans the ranges in
 * order.
 */
#include "discovery/onvif/mac_ranges.h"

#include <fstream>
#include <sstream>

#include "comm/hex_digit.h"
#include "comm/ip_addr.h"
#include "platform/folders.h"

namespace {

constexpr uint64_t kMacSpace = uint64_t{1} << 48;
constexpr size_t kMacTextLength = 17;  // "AA-BB-CC-DD-EE-FF"

std::optional<uint64_t> ReadMac(const std::string& text)
{
    if (text.size() != kMacTextLength)
        return std::nullopt;
    uint64_t value = 0;
    // Byte pairs start at every third character (0, 3, … 15), and each separator may be '-' or
    // ':'. No separator is checked after the last pair. Example: "00-1A-2B-3C-4D-5E" gives
    // 0x001A2B3C4D5E.
    for (size_t i = 0; i < kMacTextLength; i += 3) {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0 || (i + 2 < kMacTextLength && text[i + 2] != '-' && text[i + 2] != ':'))
            return std::nullopt;
        value = value << 8 | static_cast<uint64_t>(high << 4 | low);
    }
    return value;
}

std::optional<uint64_t> ReadCount(const std::string& text)
{
    // Fifteen digits at most keep the count below 10^15, so count * 10 never overflows 64 bits.
    if (text.empty() || text.size() > 15)
        return std::nullopt;
    uint64_t count = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        count = count * 10 + static_cast<uint64_t>(c - '0');
    }
    return count;
}

std::optional<MacRange> ReadRange(const std::string& line)
{
    std::istringstream in(line);
    std::string macText, countText, extra;
    // A line must hold exactly two tokens; a third token rejects it.
    if (!(in >> macText >> countText) || (in >> extra))
        return std::nullopt;
    const auto first = ReadMac(macText);
    const auto count = ReadCount(countText);
    // kMacSpace - first is the room left up to FF-FF-FF-FF-FF-FF, and first is at most 2^48 - 1,
    // so this never underflows. Example: first FF-FF-FF-FF-FF-FE leaves room for 2, so count 2
    // passes and count 3 is rejected.
    if (!first || !count || *count == 0 || *count > kMacSpace - *first)
        return std::nullopt;
    return MacRange{*first, *count};
}

std::string Trimmed(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

MacRangeTables ParseMacRanges(const std::string& text)
{
    MacRangeTables tables;
    std::vector<MacRange>* current = nullptr;
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string line = Trimmed(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // An unknown header sets current to null, so its lines are skipped until a known
            // header comes.
            current = line == "[MakerMacRanges]"            ? &tables.makerMacRanges
                      : line == "[RecorderFamilyMacRanges]" ? &tables.recorderFamilyMacRanges
                                                            : nullptr;
            continue;
        }
        // Range lines after the 256th in a table are dropped without notice.
        if (current == nullptr || current->size() >= kMacRangesMaxPerTable)
            continue;
        if (const auto range = ReadRange(line))
            current->push_back(*range);
    }
    return tables;
}

std::optional<MacRangeTables> LoadMacRanges(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    // Asking for one byte past the limit tells a file that is exactly at the limit from a larger
    // one, which would fill the whole buffer.
    std::string text(kMacRangesFileMaxBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto length = static_cast<size_t>(file.gcount());
    if (length > kMacRangesFileMaxBytes)
        return std::nullopt;
    text.resize(length);
    return ParseMacRanges(text);
}

std::string ProgramMacRangesPath()
{
    return ProgramFolder() + kMacRangesFileName;
}

bool MacInRanges(const uint8_t* mac6, const std::vector<MacRange>& ranges)
{
    const uint64_t value = MacToNumber(mac6);
    for (const MacRange& range : ranges) {
        // Subtracting avoids the overflow that first + count could cause. Example: for first 0x100
        // and count 0x10, 0x10F is inside and 0x110 is not.
        if (value >= range.first && value - range.first < range.count)
            return true;
    }
    return false;
}
