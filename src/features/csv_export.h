#pragma once
// The CSV export of the device list: UTF-16LE with a byte-order mark, one header line and one
// line per row, every cell followed by a comma, CR LF at each line end, no quoting.

#include <array>
#include <string>
#include <vector>

#include "discovery/store/device_row_text.h"

inline constexpr const char* kCsvDefaultFileName = "TAVRIN.csv";
// Longest heading written, in characters.
constexpr size_t kCsvMaxHeadingChars = 259;

using CsvLine = std::array<std::u16string, kDeviceColumnCount>;

// The whole file's bytes for the headings and the rows in their shown order.
std::string CsvExportBytes(const CsvLine& headings, const std::vector<CsvLine>& rows);
