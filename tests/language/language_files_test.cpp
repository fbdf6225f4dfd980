// Every language file we ship, read the way the text table reads it, against the English file:
// the same keys, no empty text, the same printf conversions in the same order (a swapped %d and
// %s crashes the formatting), the same Qt placeholders and line breaks, valid UTF-8 behind a
// byte-order mark. The folder is the first argument, so a copy can be checked too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/ini_document.h"
#include "app/ini_encoding.h"
#include "app/multi_lang_string.h"
#include "comm/utf8.h"

namespace {

// Set by main from the command line before RUN_ALL_TESTS. Every file path is built from it.
std::string g_folder;

// One key=value line as Load read it, with a 1-based line number in the decoded text.
struct KeyLine {
    std::string section;
    std::string key;
    std::string value;
    int lineNumber = 0;
};

struct LanguageFile {
    std::string name;
    std::string bytes;
    DecodedIniText decoded;
    std::vector<KeyLine> keys;
    std::vector<std::string> faults;  // lines the reader would not take as meant
};

std::string ReadBytes(const std::string& path)
{
    // A missing or unreadable file yields an empty string, not an error. The folder test and the
    // fixture's SetUp treat empty as missing.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Trimmed(const std::string& text)
{
    // Strips spaces, tabs and carriage returns at both ends, so CRLF endings left by getline
    // vanish. A blank line gives an empty string. For example, " a = b\r" gives "a = b".
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Lowered(std::string text)
{
    // The cast to unsigned char keeps UTF-8 bytes of 0x80 and above from reaching tolower as
    // negative values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

LanguageFile Load(std::string_view name)
{
    LanguageFile file;
    file.name = std::string(name);
    file.bytes = ReadBytes(g_folder + "/" + file.name);
    file.decoded = DecodeIniBytes(file.bytes);
    // Both section and key are lower-cased, so [Main] Title and [main] title count as the same
    // key.
    std::map<std::string, int> seen;  // lower-cased "section/key": first line
    std::istringstream lines(file.decoded.text);
    std::string section;
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::string text = Trimmed(line);
        // Blank lines and ';' comments are skipped but still counted, so reported line numbers
        // match the file.
        if (text.empty() || text.starts_with(";")) {
            continue;
        }
        // The section name is taken between the brackets without trimming, so "[ A ]" gives " A ".
        if (text.starts_with("[") && text.ends_with("]")) {
            section = text.substr(1, text.size() - 2);
            continue;
        }
        const size_t equals = text.find('=');
        // A line without '=', or any key before the first section, is recorded as a fault.
        if (equals == std::string::npos || section.empty()) {
            file.faults.push_back("line " + std::to_string(number) + " is neither a section nor key=value");
            continue;
        }
        // The value is everything after the first '=', so "a=b=c" gives key a and value "b=c".
        KeyLine key{section, Trimmed(text.substr(0, equals)), Trimmed(text.substr(equals + 1)), number};
        // emplace keeps the first line number. The repeated line is still appended to keys below.
        const auto [first, added] = seen.emplace(Lowered(section + "/" + key.key), number);
        if (!added) {
            // The reader takes the first one, so this line would never be seen.
            file.faults.push_back("line " + std::to_string(number) + " repeats " + key.key + " of line " +
                                  std::to_string(first->second));
        }
        file.keys.push_back(std::move(key));
    }
    return file;
}

const std::regex& ConversionPattern()
{
    // Matches flags, a width (digits or *), a precision, a length modifier (including q and I64)
    // and the conversion letter. "%%" counts as a conversion. Being static, the pattern is
    // compiled once.
    static const std::regex kConversion(
        R"(%[-+ #0]*(\*|[0-9]+)?(\.(\*|[0-9]+))?(hh|h|ll|l|L|q|j|z|t|I64)?[diouxXeEfFgGaAcCsSpn%])");
    return kConversion;
}

// printf conversions in order ("%%" included: a lost one changes the text), and Qt's numbered
// placeholders apart, sorted, since a translation may put them in another order.
std::vector<std::string> PrintfConversions(const std::string& text)
{
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), ConversionPattern()); it != std::sregex_iterator();
         ++it) {
        found.push_back(it->str());
    }
    return found;
}

std::vector<std::string> NumberedPlaceholders(const std::string& text)
{
    // One or two digits, the first of them from 1 to 9.
    static const std::regex kPlaceholder("%[1-9][0-9]?");
    // printf conversions are removed first, so "%10s" is not mistaken for the placeholder "%10"
    // and "%1d" is not counted twice.
    const std::string rest = std::regex_replace(text, ConversionPattern(), "");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), kPlaceholder); it != std::sregex_iterator(); ++it) {
        found.push_back(it->str());
    }
    std::sort(found.begin(), found.end());
    return found;
}

size_t LineBreaks(const std::string& text)
{
    size_t count = 0;
    // Counts the two-character escape backslash-n as written in the file, not real newlines. The
    // search resumes after each match, so "a\\nb\\n" gives 2.
    for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 2)) {
        ++count;
    }
    return count;
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& part : parts) {
        out += (out.empty() ? "" : " ") + part;
    }
    // Space-joined and bracketed, so a failed comparison shows whole lists, such as "[%lld %d]".
    return "[" + out + "]";
}

TEST(PlaceholderScan, FindsWhatTheFormattersUse)
{
    struct Case {
        const char* text;
        std::vector<std::string> conversions;
        std::vector<std::string> numbered;
    };
    // The last case has a lone trailing '%' with nothing after it, which neither pattern matches.
    const Case cases[] = {
        {"(1)%d characters", {"%d"}, {}},
        {"%lld / %d Items, 100%%", {"%lld", "%d", "%%"}, {}},
        {"%-8s|%5.2f|%*d", {"%-8s", "%5.2f", "%*d"}, {}},
        {"Waiting... %1 s", {}, {"%1"}},
        {"at %2 by %1", {}, {"%1", "%2"}},
        {"%s (%1)", {"%s"}, {"%1"}},
        {"no placeholder, 5 %", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintfConversions(c.text), c.conversions) << c.text;
        EXPECT_EQ(NumberedPlaceholders(c.text), c.numbered) << c.text;
    }
}

TEST(LanguageFolder, EveryLanguageCodeHasItsFile)
{
    // Covers every code from the first to the last, inclusive, including the file loaded as
    // English.
    for (int code = kFirstLanguageCode; code <= kLastLanguageCode; ++code) {
        const std::string name(LanguageFileName(code));
        EXPECT_FALSE(ReadBytes(g_folder + "/" + name).empty()) << "code " << code << ": " << name;
    }
}

TEST(LanguageFolder, EnglishFileIsWellFormed)
{
    const LanguageFile english = Load(LanguageFileName(kFirstLanguageCode));
    ASSERT_FALSE(english.keys.empty()) << "no keys read from " << english.name;
    // No stray lines and no repeated keys.
    EXPECT_EQ(english.faults, std::vector<std::string>());
    for (const KeyLine& line : english.keys) {
        EXPECT_FALSE(line.value.empty()) << english.name << " line " << line.lineNumber;
    }
}

class LanguageFileTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        // The English file is reloaded for every test, because gtest builds the fixture anew each
        // time.
        m_english = Load(LanguageFileName(kFirstLanguageCode));
        m_file = Load(LanguageFileName(GetParam()));
        ASSERT_FALSE(m_file.bytes.empty()) << m_file.name << " is missing or empty";
    }

    LanguageFile m_english;
    LanguageFile m_file;
};

TEST_P(LanguageFileTest, IsUtf8WithByteOrderMark)
{
    EXPECT_TRUE(m_file.decoded.encoding == IniEncoding::Utf8Bom)
        << m_file.name << " does not begin with the UTF-8 byte-order mark";
    const std::string& text = m_file.decoded.text;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        // Invalid sequences come back as U+FFFD, so only valid UTF-8 survives the round trip.
        EXPECT_TRUE(Utf16ToUtf8(Utf8ToUtf16(line)) == line) << m_file.name << " line " << number << " is not UTF-8";
    }
    // The decoder has already removed the leading byte-order mark, so any mark found in the text
    // is a second one.
    EXPECT_EQ(text.find('\0'), std::string::npos) << m_file.name;
    EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos) << m_file.name << " has a second byte-order mark";
}

TEST_P(LanguageFileTest, HasTheKeysOfTheEnglishFileAndNoOther)
{
    EXPECT_EQ(m_file.faults, std::vector<std::string>()) << m_file.name;
    // Each direction is checked: every English key must exist here, and every key here must exist
    // in English.
    const IniDocument translated = IniDocument::Parse(m_file.bytes);
    const IniDocument english = IniDocument::Parse(m_english.bytes);
    for (const KeyLine& line : m_english.keys) {
        EXPECT_TRUE(translated.Find(line.section, line.key))
            << m_file.name << " lacks [" << line.section << "] " << line.key;
    }
    for (const KeyLine& line : m_file.keys) {
        EXPECT_TRUE(english.Find(line.section, line.key))
            << m_file.name << " line " << line.lineNumber << ": [" << line.section << "] " << line.key
            << " is not a key of the English file";
    }
}

TEST_P(LanguageFileTest, KeepsEveryPlaceholderAndLineBreak)
{
    const IniDocument translated = IniDocument::Parse(m_file.bytes);
    for (const KeyLine& line : m_english.keys) {
        const auto found = translated.Find(line.section, line.key);
        if (!found) {
            continue;  // reported by the key test
        }
        // Compared against the English value as Load trimmed it.
        const std::string value(*found);
        const std::string where = m_file.name + " [" + line.section + "] " + line.key;
        EXPECT_FALSE(Trimmed(value).empty()) << where << " is empty";
        // Comparing joined strings makes the failure message print both lists.
        EXPECT_EQ(Joined(PrintfConversions(value)), Joined(PrintfConversions(line.value))) << where;
        EXPECT_EQ(Joined(NumberedPlaceholders(value)), Joined(NumberedPlaceholders(line.value))) << where;
        EXPECT_EQ(LineBreaks(value), LineBreaks(line.value)) << where << ": \\n";
    }
}

std::vector<int> TranslatedCodes()
{
    std::vector<int> codes;
    // Starts after the English code, so English is never compared with itself.
    for (int code = kFirstLanguageCode + 1; code <= kLastLanguageCode; ++code) {
        codes.push_back(code);
    }
    return codes;
}

std::string FileTestName(const testing::TestParamInfo<int>& info)
{
    std::string name(LanguageFileName(info.param));
    // Keeps the file name up to its first dot and prefixes the code. For example, code 5 with file
    // "x.y" gives "5_x".
    name = name.substr(0, name.find('.'));
    return std::to_string(info.param) + "_" + name;
}

// Only the codes are taken here, during static initialisation before main. The files are read in
// SetUp, after g_folder is set.
INSTANTIATE_TEST_SUITE_P(Shipped, LanguageFileTest, testing::ValuesIn(TranslatedCodes()), FileTestName);

}  // namespace

int main(int argc, char** argv)
{
    // InitGoogleTest first removes gtest's own options from argv, so argc then counts only the
    // program and the folder.
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " [gtest options] LANGUAGE-FOLDER\n";
        // Exits with status 2 and runs no tests when the folder is not given.
        return 2;
    }
    g_folder = argv[1];
    return RUN_ALL_TESTS();
}
