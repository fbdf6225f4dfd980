/*
 * Tests the CSV export of the device list. CsvExportBytes writes the headings line and then each
 * row as UTF-16LE behind a byte-order mark. Every line ends with a trailing comma and CRLF.
 * CsvCell quotes and escapes each cell before it is joined. CsvExportUtf8 writes the same lines in
 * UTF-8 without the mark.
 */
#include <gtest/gtest.h>

#include "features/csv_export.h"

namespace {

// Nine headings, one per column. Rows must have the same nine cells.
const CsvLine kEnglishHeadings = {u"#",    u"Name",       u"IP",          u"Subnet Mask", u"Gateway",
                                  u"Port", u"Assignment", u"Mac Address", u"Model"};

// Writes each UTF-16 code unit low byte first. Surrogate halves pass through as separate units, so
// the helper matches any encoder that works per unit.
std::string Utf16Le(std::u16string_view text)
{
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// With no rows the output is just the two-byte mark and the headings line.
TEST(CsvExport, AnEmptyListIsTheMarkAndTheHeaderLine)
{
    const std::string expected =
        "\xFF\xFE" + Utf16Le(u"#,Name,IP,Subnet Mask,Gateway,Port,Assignment,Mac Address,Model,\r\n");
    EXPECT_EQ(CsvExportBytes(kEnglishHeadings, {}), expected);
}

// The headings come first, so only the tail of the output is compared against the rows.
TEST(CsvExport, RowsAreWrittenAsShownInTheirOrder)
{
    const CsvLine first = {u"1",    u"Door, rear",   u"10.77.0.5", u"255.255.255.0", u"10.77.0.1", u"80",
                           u"DHCP", u"000ffc010203", u"100"};
    const CsvLine second = {u"2", u"Caf\u00e9 \u4e2d", u"fe80::1", u"", u"", u"8080", u"ONVIF", u"", u"10001"};
    const std::string bytes = CsvExportBytes(kEnglishHeadings, {first, second});
    const std::string rows = Utf16Le(u"1,\"Door, rear\",10.77.0.5,255.255.255.0,10.77.0.1,80,DHCP,000ffc010203,100,\r\n"
                                     u"2,Caf\u00e9 \u4e2d,fe80::1,,,8080,ONVIF,,10001,\r\n");
    // This guard keeps the substr offset in range if the output is shorter than expected.
    ASSERT_GE(bytes.size(), rows.size());
    EXPECT_EQ(bytes.substr(bytes.size() - rows.size()), rows);
}

// A 300-character heading is cut to kCsvMaxHeadingChars characters, and the following columns stay
// in place.
TEST(CsvExport, LongHeadingsAreCut)
{
    CsvLine headings = kEnglishHeadings;
    headings[1] = std::u16string(300, u'N');
    const std::string bytes = CsvExportBytes(headings, {});
    const std::string expectedStart = "\xFF\xFE" + Utf16Le(u"#," + std::u16string(kCsvMaxHeadingChars, u'N') + u",IP,");
    EXPECT_EQ(bytes.substr(0, expectedStart.size()), expectedStart);
}

// A device names itself: its name must neither shift the columns, nor split the row, nor run
// as a formula in a spreadsheet.
TEST(CsvExport, CellsAreQuotedAndFormulasNeutralised)
{
    // Text is quoted when it contains a comma, a quote or a line break, and inner quotes are
    // doubled. A leading =, +, -, @ or tab gets an apostrophe prefix and quotes. An = later in the
    // text (a=b) is left alone, and an empty cell stays empty.
    const struct {
        std::u16string name;
        std::u16string cell;
    } cases[] = {
        {u"Lobby", u"Lobby"},
        {u"Door, rear", u"\"Door, rear\""},
        {u"say \"hi\"", u"\"say \"\"hi\"\"\""},
        {u"two\r\nlines", u"\"two\r\nlines\""},
        {u"=HYPERLINK(\"http://x\")", u"\"'=HYPERLINK(\"\"http://x\"\")\""},
        {u"+1", u"\"'+1\""},
        {u"-2+3", u"\"'-2+3\""},
        {u"@SUM(A1)", u"\"'@SUM(A1)\""},
        {u"\tcmd", u"\"'\tcmd\""},
        {u"a=b", u"a=b"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvCell(c.name), c.cell) << Utf16Le(c.name);
        CsvLine row{};
        row[1] = c.name;
        // Each name goes into column two of an otherwise empty row. This checks that quoting keeps
        // the other eight cells and the row ending in place.
        const std::string bytes = CsvExportBytes(kEnglishHeadings, {row});
        const std::string line = Utf16Le(u"," + c.cell + u",,,,,,,,\r\n");
        EXPECT_EQ(bytes.substr(bytes.size() - line.size()), line) << Utf16Le(c.name);
    }
}

// The same quoting and apostrophe apply in UTF-8, and the output starts directly with the
// headings.
TEST(CsvExport, TheCommandLineGetsTheSameLinesInUtf8)
{
    CsvLine row{};
    row[1] = u"=Caf\u00e9, 1";
    EXPECT_EQ(CsvExportUtf8(kEnglishHeadings, {row}),
              "#,Name,IP,Subnet Mask,Gateway,Port,Assignment,Mac Address,Model,\r\n"
              ",\"'=Caf\xC3\xA9, 1\",,,,,,,,\r\n");
}

}  // namespace
