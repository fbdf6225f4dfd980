#pragma once
// The MAC address ranges of the maker's devices and of the recorder family, read from a data
// file shipped beside the programs so that a site can add a range without a new build.
//
// File format (mac_ranges.ini, UTF-8 or ASCII):
//   - a line "[MakerMacRanges]" or "[RecorderFamilyMacRanges]" starts that table; other
//     sections are ignored, so the file can carry notes for later versions;
//   - a range line is the first address as six hexadecimal byte pairs joined by '-' or ':'
//     and, after white space, the number of addresses in decimal; the six bytes are read as
//     one 48-bit big-endian number, and the range must not run past FF-FF-FF-FF-FF-FF;
//   - lines starting with '#' or ';' and blank lines are ignored; any other line is skipped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr const char* kMacRangesFileName = "mac_ranges.ini";
constexpr size_t kMacRangesFileMaxBytes = 64 * 1024;
constexpr size_t kMacRangesMaxPerTable = 256;

struct MacRange {
    uint64_t first = 0;
    uint64_t count = 0;
};

struct MacRangeTables {
    std::vector<MacRange> makerMacRanges;
    std::vector<MacRange> recorderFamilyMacRanges;
};

MacRangeTables ParseMacRanges(const std::string& text);
// Nothing when the file cannot be read or is larger than kMacRangesFileMaxBytes.
std::optional<MacRangeTables> LoadMacRanges(const std::string& path);
// The file of the program folder.
std::string ProgramMacRangesPath();

bool MacInRanges(const uint8_t* mac6, const std::vector<MacRange>& ranges);
