#pragma once
// The CSV export of the device list: UTF-16LE with a byte-order mark, one header line and one
// line per row, every cell followed by a comma, CR LF at each line end. Cells are written as
// RFC 4180 asks, so that a device's name can neither shift the columns nor split a row, and
// one a spreadsheet would run as a formula is kept as text.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/store/device_row_text.h"

inline constexpr const char* kCsvDefaultFileName = "TAVRIN.csv";
// Longest heading written, in characters.
constexpr size_t kCsvMaxHeadingChars = 259;

using CsvLine = std::array<std::u16string, kDeviceColumnCount>;

// A cell holding a comma, a quote, CR or LF is quoted, its quotes doubled. One that begins
// with = + - @, a tab or CR (what spreadsheets take for a formula) gets an apostrophe in front
// and is quoted. Every other cell is written as it is.
std::u16string CsvCell(std::u16string_view text);

// The whole file's bytes for the headings and the rows in their shown order.
std::string CsvExportBytes(const CsvLine& headings, const std::vector<CsvLine>& rows);

// The same lines in UTF-8 without a byte-order mark, as tavrin-cli scan --csv prints them.
std::string CsvExportUtf8(const CsvLine& headings, const std::vector<CsvLine>& rows);
