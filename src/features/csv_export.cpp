#include "features/csv_export.h"

namespace {

void AppendUtf16Le(std::string& out, std::u16string_view text)
{
    for (char16_t unit : text) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
}

void AppendLine(std::string& out, const CsvLine& cells, size_t maxCellChars)
{
    for (const std::u16string& cell : cells) {
        AppendUtf16Le(out, std::u16string_view(cell).substr(0, maxCellChars));
        AppendUtf16Le(out, u",");
    }
    AppendUtf16Le(out, u"\r\n");
}

}  // namespace

std::string CsvExportBytes(const CsvLine& headings, const std::vector<CsvLine>& rows)
{
    std::string bytes = "\xFF\xFE";
    AppendLine(bytes, headings, kCsvMaxHeadingChars);
    for (const CsvLine& row : rows)
        AppendLine(bytes, row, std::u16string_view::npos);
    return bytes;
}
