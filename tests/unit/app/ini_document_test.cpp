/*
 * Checks IniDocument parsing and lookup (case-blind names, trimming, quotes, byte-order marks,
 * repeated sections) and Set, which edits the parsed file in place, keeps every other line as it
 * was and refuses text that would not read back as written.
 */
#include "app/ini_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct FindCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

// Lets googletest name each parameter by its case name in failure output instead of printing its
// bytes.
void PrintTo(const FindCase& c, std::ostream* out)
{
    *out << c.name;
}

class IniFindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(IniFindTest, FindsValueLikeTheProfileReader)
{
    const FindCase& c = GetParam();
    const IniDocument document = IniDocument::Parse(c.file);
    const auto found = document.Find(c.section, c.key);
    // No value means the section or key is absent; an empty value still counts as found.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
        EXPECT_EQ(std::string(*found), *c.expected);
    }
}

// Sections of the same name are searched in file order, so the first k wins across them and a
// later section supplies a key an earlier one lacks. The UTF-16 strings carry their length, 18
// bytes, because their NUL bytes would end a plain literal; their values come back as the same
// bytes the UTF-8 case gives.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFindTest,
    ::testing::Values(
        FindCase{"plain", "[Init]\nLanguage=3\n", "Init", "Language", "3"},
        FindCase{"names_ignore_case", "[INIT]\nlanguage=3\n", "init", "LANGUAGE", "3"},
        FindCase{"blanks_trimmed", "  [ Init ]  \r\n  Language  =  3 \t\r\n", "Init", "Language", "3"},
        FindCase{"quotes_stripped", "[A]\nk=\"x y\"\n", "A", "k", "x y"},
        FindCase{"unmatched_quote_kept", "[A]\nk=\"x\n", "A", "k", "\"x"},
        FindCase{"first_duplicate_wins", "[A]\nk=1\nk=2\n[a]\nk=3\n", "A", "k", "1"},
        FindCase{"later_section_of_same_name", "[A]\nx=1\n[B]\nk=2\n[a]\nk=3\n", "A", "k", "3"},
        FindCase{"empty_value_present", "[A]\nk=\n", "A", "k", ""},
        FindCase{"value_keeps_equals", "[A]\nk=a=b\n", "A", "k", "a=b"},
        FindCase{"comment_is_no_key", "[A]\n;k=1\n", "A", "k", std::nullopt},
        FindCase{"key_before_any_section", "k=1\n[A]\n", "A", "k", std::nullopt},
        FindCase{"other_section_only", "[B]\nk=1\n", "A", "k", std::nullopt},
        FindCase{"section_name_with_bracket", "[a]b]\nk=1\n", "a]b", "k", "1"},
        FindCase{"no_final_newline", "[A]\nk=last", "A", "k", "last"},
        FindCase{"utf8_mark", "\xEF\xBB\xBF[A]\nk=\xC3\xA4\n", "A", "k", "\xC3\xA4"},
        FindCase{"utf16le_mark", std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0\xE4\0\n\0", 18), "A", "k", "\xC3\xA4"},
        FindCase{"utf16be_mark", std::string("\xFE\xFF\0[\0A\0]\0\n\0k\0=\0\xE4\0\n", 18), "A", "k", "\xC3\xA4"},
        FindCase{"ansi_bytes_untouched", "[A]\nk=\xE9t\xE9\n", "A", "k", "\xE9t\xE9"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(IniDocumentSet, ChangesOnlyTheKeysLine)
{
    // The spacing around "Language = 3", the CRLF endings, the '#' line and the line with no '='
    // all have to survive the change.
    const std::string before = "; settings\r\n[Init]\r\n  Language = 3\r\n\r\n# not a comment for us\r\n"
                               "odd line\r\n[Tavrin]\r\nScanSpeed=1\r\n; trailing comment\r\n";
    IniDocument document = IniDocument::Parse(before);
    ASSERT_TRUE(document.Set("INIT", "language", "14"));
    std::string expected = before;
    // The first "3\r\n" in the text is Language's value, since ScanSpeed's is 1, so only that
    // digit becomes 14.
    expected.replace(expected.find("3\r\n"), 1, "14");
    EXPECT_EQ(document.Serialize(), expected);
}

TEST(IniDocumentSet, AddsKeyAfterTheSectionsLastKey)
{
    IniDocument document = IniDocument::Parse("[A]\nx=1\n\n; about B\n[B]\ny=2\n");
    ASSERT_TRUE(document.Set("a", "z", "3"));
    // The new key goes right after x=1, ahead of the blank line and the comment that sit before
    // [B].
    EXPECT_EQ(document.Serialize(), "[A]\nx=1\nz=3\n\n; about B\n[B]\ny=2\n");
}

TEST(IniDocumentSet, AddsSectionAtTheEndWithTheFilesLineEnding)
{
    IniDocument document = IniDocument::Parse("[A]\r\nx=1");
    ASSERT_TRUE(document.Set("New", "k", "v"));
    // The last line had no ending, so one is added before the new section, and the ending used is
    // the file's CRLF.
    EXPECT_EQ(document.Serialize(), "[A]\r\nx=1\r\n[New]\r\nk=v\r\n");
    // Reading back with other letter cases shows the written section and key are found again.
    EXPECT_EQ(std::string(*IniDocument::Parse(document.Serialize()).Find("new", "K")), "v");
}

TEST(IniDocumentSet, KeepsUtf16Files)
{
    const std::string before("\xFF\xFE[\0A\0]\0\n\0k\0=\0"
                             "1\0\n\0",
                             18);
    IniDocument document = IniDocument::Parse(before);
    ASSERT_TRUE(document.Set("A", "k", "\xC3\xA4"));
    // The file stays UTF-16 with its byte-order mark, and the UTF-8 value given to Set is stored
    // in that encoding.
    EXPECT_EQ(document.Serialize(), std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0\xE4\0\n\0", 18));
}

// A device name or any other outside text must not be able to add keys or sections.
TEST(IniDocumentSet, RefusesWhatCannotBeReadBackAsWritten)
{
    struct Case {
        const char* name;
        std::string section;
        std::string key;
        std::string value;
    };
    const Case cases[] = {
        {"line_break_in_value", "Init", "k", "x\n[Init]\nQUILLAdv=FFFF"},
        {"carriage_return_in_value", "Init", "k", "x\rQUILLAdv=FFFF"},
        {"nul_in_value", "Init", "k", std::string("x\0y", 3)},
        {"equals_in_key", "Init", "a=b", "v"},
        {"comment_key", "Init", ";k", "v"},
        {"section_key", "Init", "[k", "v"},
        {"empty_key", "Init", "", "v"},
        {"blank_key", "Init", " k", "v"},
        {"line_break_in_section", "In\nit", "k", "v"},
        {"empty_section", "", "k", "v"},
    };
    const std::string before = "[Init]\nk=1\n";
    for (const Case& c : cases) {
        // Each case parses afresh, so a change left by one refused case cannot carry into the
        // next.
        IniDocument document = IniDocument::Parse(before);
        EXPECT_FALSE(document.Set(c.section, c.key, c.value)) << c.name;
        EXPECT_EQ(document.Serialize(), before) << c.name;
    }
}

}  // namespace
