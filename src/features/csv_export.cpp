/*
 * Turns heading and row cell arrays into CSV lines. LineText quotes each cell through CsvCell,
 * puts a comma after every cell and ends the line with CR LF. CsvExportBytes writes those lines as
 * UTF-16LE after the bytes FF FE. CsvExportUtf8 converts each line to UTF-8 with no such prefix.
 * Headings are cut to kCsvMaxHeadingChars code units; row cells are passed npos and keep their
 * full length.
 */
#include "features/csv_export.h"

#include "comm/utf8.h"

namespace {

constexpr std::u16string_view kNeedsQuotes = u",\"\r\n";
constexpr std::u16string_view kFormulaStarts = u"=+-@\t\r";

void AppendUtf16Le(std::string& out, std::u16string_view text)
{
    for (char16_t unit : text) {
        // Low byte first, then high: u'A' (0x0041) becomes 0x41 0x00.
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
}

std::u16string LineText(const CsvLine& cells, size_t maxCellChars)
{
    std::u16string line;
    for (const std::u16string& cell : cells) {
        // The cut comes before quoting, so quotes and an added apostrophe do not count toward the
        // heading limit.
        line += CsvCell(std::u16string_view(cell).substr(0, maxCellChars));
        line += u',';
    }
    line += u"\r\n";
    return line;
}

}  // namespace

std::u16string CsvCell(std::u16string_view text)
{
    // Only the first code unit decides whether the cell is taken as a formula.
    const bool formula = !text.empty() && kFormulaStarts.find(text.front()) != std::u16string_view::npos;
    if (!formula && text.find_first_of(kNeedsQuotes) == std::u16string_view::npos)
        return std::u16string(text);
    std::u16string cell = u"\"";
    // The apostrophe goes inside the opening quote: =1+1 is written as "'=1+1".
    if (formula)
        cell += u'\'';
    for (char16_t unit : text) {
        cell += unit;
        // Each quote is doubled: a"b becomes "a""b".
        if (unit == u'"')
            cell += u'"';
    }
    cell += u'"';
    return cell;
}

std::string CsvExportBytes(const CsvLine& headings, const std::vector<CsvLine>& rows)
{
    std::string bytes = "\xFF\xFE";
    AppendUtf16Le(bytes, LineText(headings, kCsvMaxHeadingChars));
    for (const CsvLine& row : rows)
        AppendUtf16Le(bytes, LineText(row, std::u16string_view::npos));
    return bytes;
}

std::string CsvExportUtf8(const CsvLine& headings, const std::vector<CsvLine>& rows)
{
    std::string text = Utf16ToUtf8(LineText(headings, kCsvMaxHeadingChars));
    for (const CsvLine& row : rows)
        text += Utf16ToUtf8(LineText(row, std::u16string_view::npos));
    return text;
}
