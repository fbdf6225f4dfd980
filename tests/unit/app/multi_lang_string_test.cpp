/*
 * Tests CMultiLangString, which looks up a section and key in the language file for a code and
 * copies the text into the caller's UTF-16 buffer. Each test writes language files through the
 * fixture, builds a table for a code, and calls Lookup through LookupInto, which pre-fills the
 * buffer with a default and checks that it comes back terminated. The cases cover the order of
 * language file, English file and caller's default, cutting with an ellipsis, expansion of
 * backslash-n, file naming, paths in the installation folder, the event-message override file,
 * text encodings and the shipped files.
 */
#include "app/multi_lang_string.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "app/ini_document.h"
#include "app/settings_paths.h"
#include "support/data_folder_fixture.h"

namespace {

// Language files go to the boot folder's language folder, which the search reaches after the
// program's own folders (which hold no language files in the test build).
class MultiLangStringTest : public DataFolderTest {
protected:
    // Runs the base SetUp first, then creates the data folder before any test writes into it.
    void SetUp() override
    {
        DataFolderTest::SetUp();
        CreateDataFolder();
    }

    void WriteLanguageFile(const std::string& name, const std::string& bytes)
    {
        // m_dataFolder ends with a separator, so the path is data folder, boot folder, language
        // folder, file name.
        WriteFile(m_dataFolder + "FERRO38/language/" + name, bytes);
    }

    // Looks key up into a buffer of size characters that holds the English default.
    static std::u16string LookupInto(const CMultiLangString& table, const char* section, const char* key, size_t size,
                                     std::u16string_view defaultText = u"default")
    {
        // Filling with '#' means a missing terminator would go unnoticed by nothing: the find
        // below would run to the end.
        std::vector<char16_t> buffer(size, u'#');
        std::copy(defaultText.begin(), defaultText.end(), buffer.begin());
        // defaultText must be shorter than size, because its terminator goes right after it.
        buffer[defaultText.size()] = u'\0';
        // Lookup returns the same buffer it was given.
        EXPECT_EQ(table.Lookup(section, key, buffer.data(), size), buffer.data());
        EXPECT_NE(std::find(buffer.begin(), buffer.end(), u'\0'), buffer.end()) << "no terminating zero";
        // Only the characters up to the first zero are compared, so the '#' filler never shows.
        return std::u16string(buffer.data());
    }
};

TEST_F(MultiLangStringTest, LanguageFileFirstThenEnglishThenTheCallersDefault)
{
    WriteLanguageFile("Uicode_eng.bin", "[TAVRIN]\nIDS_OK=OK\nIDS_ONLY_ENGLISH=English text\n");
    WriteLanguageFile("Uicode_ger.bin", "[TAVRIN]\nIDS_OK=Gut\n");
    // Code 4 selects the German file here, which lacks IDS_ONLY_ENGLISH.
    const CMultiLangString table(4);
    EXPECT_EQ(table.CurrentCode(), 4);
    EXPECT_EQ(LookupInto(table, "TAVRIN", "IDS_OK", 32), u"Gut");
    // Section and key match without regard to case, and a key missing from the German file is
    // taken from the English one.
    EXPECT_EQ(LookupInto(table, "tavrin", "ids_only_english", 32), u"English text");
    // A key in neither file leaves the caller's default untouched.
    EXPECT_EQ(LookupInto(table, "TAVRIN", "IDS_NOWHERE", 32), u"default");
    // An unknown section behaves the same way.
    EXPECT_EQ(LookupInto(table, "NVR", "IDS_OK", 32), u"default");
}

TEST_F(MultiLangStringTest, LongTextIsCutWithEllipsisToTheCallersSize)
{
    // 300 characters, more than a 255-character buffer can hold.
    const std::string value(300, 'v');
    WriteLanguageFile("Uicode_eng.bin", "[TAVRIN]\nLong=" + value + "\nFits=" + std::string(254, 'f') + "\n");
    const CMultiLangString table(1);
    // Size 255 leaves 254 characters before the terminator; a text that does not fit is cut to 251
    // and followed by three dots.
    EXPECT_EQ(LookupInto(table, "TAVRIN", "Long", 255), std::u16string(251, u'v') + u"...");
    // 254 characters exactly fill a 255-character buffer, so no dots are added.
    EXPECT_EQ(LookupInto(table, "TAVRIN", "Fits", 255), std::u16string(254, u'f'));
    // One less: 253 characters of room, so 250 characters plus the dots.
    EXPECT_EQ(LookupInto(table, "TAVRIN", "Fits", 254), std::u16string(250, u'f') + u"...");
    // Each file read takes at most 510 characters, so a 520-character buffer gets no ellipsis.
    EXPECT_EQ(LookupInto(table, "TAVRIN", "Long", 300), std::u16string(296, u'v') + u"...");
    // The table was built before this rewrite and still finds Huge, so each lookup reads the file
    // again.
    WriteLanguageFile("Uicode_eng.bin", "[TAVRIN]\nHuge=" + std::string(600, 'h') + "\n");
    // The read stops at 510 characters, which fit in the 519 the buffer offers, so nothing is
    // marked as cut.
    EXPECT_EQ(LookupInto(table, "TAVRIN", "Huge", 520), std::u16string(510, u'h'));
    // With size 2 only one character fits, and it is a single dot.
    EXPECT_EQ(LookupInto(table, "TAVRIN", "Huge", 2, u""), u".");
}

TEST_F(MultiLangStringTest, BackslashNBecomesCarriageReturnLineFeed)
{
    // In the file, Two holds a backslash followed by n, End ends in a lone backslash, and Both
    // holds two backslash-n pairs.
    WriteLanguageFile("Uicode_eng.bin", "[TAVRIN]\nTwo=first\\nsecond\nEnd=end\\\nBoth=\\n\\n\n");
    const CMultiLangString table(1);
    EXPECT_EQ(LookupInto(table, "TAVRIN", "Two", 32), u"first\r\nsecond");
    // A trailing backslash with nothing after it stays as it is.
    EXPECT_EQ(LookupInto(table, "TAVRIN", "End", 32), u"end\\");
    // Each pair becomes two characters, so two pairs give four.
    EXPECT_EQ(LookupInto(table, "TAVRIN", "Both", 32), u"\r\n\r\n");
}

TEST_F(MultiLangStringTest, HungarianFileNameIsLowerCase)
{
    // Unlike the other file names in these tests, code 14's name is all lower case.
    EXPECT_EQ(LanguageFileName(14), "uicode_hun.bin");
    // Both files coexist on a case-sensitive file system, and the table must pick the lower-case
    // one.
    WriteLanguageFile("Uicode_hun.bin", "[TAVRIN]\nIDS_OK=wrong file\n");
    WriteLanguageFile("uicode_hun.bin", "[TAVRIN]\nIDS_OK=Rendben\n");
    const CMultiLangString table(14);
    EXPECT_TRUE(table.LanguagePath().ends_with("/uicode_hun.bin"));
    EXPECT_EQ(LookupInto(table, "TAVRIN", "IDS_OK", 32), u"Rendben");
}

TEST_F(MultiLangStringTest, CodesOutsideTheTableSelectEnglish)
{
    WriteLanguageFile("Uicode_eng.bin", "[TAVRIN]\nIDS_OK=OK\n");
    // 0, 21, -1 and 65535 are outside the table and end up as 1, as does 1 itself.
    for (const int code : {0, 1, 21, -1, 65535}) {
        CMultiLangString table(code);
        EXPECT_EQ(table.CurrentCode(), 1) << code;
        EXPECT_TRUE(table.LanguagePath().ends_with("/Uicode_eng.bin")) << code;
        // With English already selected there is no separate fallback file, so EnglishPath stays
        // empty.
        EXPECT_TRUE(table.EnglishPath().empty()) << code;
    }
    CMultiLangString table(3);
    // Switching to 1 after starting with code 3 clears the fallback path as well.
    table.SetLanguage(1);
    EXPECT_TRUE(table.EnglishPath().empty());
}

TEST_F(MultiLangStringTest, MissingFilesFallBackToTheInstallationFolder)
{
    // Points the installation folder at a path that the test does not create.
    WriteFile(SettingsFilePath(), "[FixPath]\nQUILLSetUpPath=/opt/tavrin\n");
    const CMultiLangString table(5);
    // Neither file exists in the data folder, so both paths are built from the installation
    // folder, and code 5's file is Uicode_frn.bin.
    EXPECT_EQ(table.LanguagePath(), "/opt/tavrin/language/Uicode_frn.bin");
    EXPECT_EQ(table.EnglishPath(), "/opt/tavrin/language/Uicode_eng.bin");
    // The files do not exist there either, so the default stays.
    EXPECT_EQ(LookupInto(table, "TAVRIN", "IDS_OK", 32), u"default");
}

TEST_F(MultiLangStringTest, OverrideFileChangesOnlyEventMessages)
{
    WriteLanguageFile("Uicode_eng.bin", "[TAVRIN]\nIDS_OK=OK\n[EventMsg]\nMotion=Motion\n");
    // The override file lies directly in the data folder, not in the language folder.
    WriteFile(m_dataFolder + "Uicode_ReEdit.bin", "[TAVRIN]\nIDS_OK=Changed\n[EventMsg]\nMotion=Movement\n");
    {
        // Without UniReEditOrNot in the settings file, the override is not read.
        const CMultiLangString withoutOverride(1);
        EXPECT_EQ(LookupInto(withoutOverride, "EventMsg", "Motion", 32), u"Motion");
    }
    // UniReEditOrNot=1 under Init turns the override on for tables built after this.
    WriteFile(SettingsFilePath(), "[Init]\nUniReEditOrNot=1\n");
    const CMultiLangString table(1);
    EXPECT_EQ(LookupInto(table, "EventMsg", "Motion", 32), u"Movement");
    // Keys outside EventMsg keep the language file's text even though the override file has them.
    EXPECT_EQ(LookupInto(table, "TAVRIN", "IDS_OK", 32), u"OK");
    // The override applies only to the section spelled EventMsg, unlike the case-blind lookup in
    // the language files.
    EXPECT_EQ(LookupInto(table, "eventmsg", "Motion", 32), u"Motion");
}

TEST_F(MultiLangStringTest, ReadsUtf8WithMarkAndUtf16Files)
{
    // A UTF-8 file with a byte-order mark; the literal is split so that e is not taken as part of
    // the hex escape.
    WriteLanguageFile("Uicode_eng.bin", "\xEF\xBB\xBF[TAVRIN]\nName=Gr\xC3\xBC\xC3\x9F"
                                        "e\n");
    std::u16string utf16 = u"\uFEFF[TAVRIN]\r\nName=\u6f22\u5b57\r\n";
    std::string bytes;
    // Each UTF-16 unit is written low byte first, so the file is little-endian with its mark at
    // the front.
    for (const char16_t unit : utf16) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    WriteLanguageFile("Uicode_chi.bin", bytes);
    EXPECT_EQ(LookupInto(CMultiLangString(1), "TAVRIN", "Name", 32), u"Gr\u00fc\u00dfe");
    // Code 2 reads Uicode_chi.bin, which has the UTF-16 text.
    EXPECT_EQ(LookupInto(CMultiLangString(2), "TAVRIN", "Name", 32), u"\u6f22\u5b57");
}

TEST_F(MultiLangStringTest, ConstructionCreatesTheDataFolder)
{
    // Removes the folder the fixture made, so the check below shows that constructing a table
    // creates it again.
    std::filesystem::remove_all(m_dataFolder);
    const CMultiLangString table(1);
    EXPECT_TRUE(std::filesystem::is_directory(m_dataFolder));
}

// The files we ship: German is a full translation of the English file, and a lookup through the
// installation folder finds its texts.
TEST_F(MultiLangStringTest, ShippedFilesAreComplete)
{
    // The macro names the folder that holds the shipped language files.
    const std::string folder = TAVRIN_LANGUAGE_SOURCE_DIR;
    const IniDocument english = IniDocument::Parse(ReadFile(folder + "/Uicode_eng.bin"));
    const IniDocument german = IniDocument::Parse(ReadFile(folder + "/Uicode_ger.bin"));
    // Sample keys from several sections that both files must contain.
    const std::pair<const char*, const char*> keys[] = {
        {"TAVRIN", "IDS_IPCAM_REFRESH"},
        {"TAVRIN", "IDS_SUG_REFRESH"},
        {"TAVRIN", "EMSG_SET_FAIL"},
        {"NVR", "Username"},
        {"Mserver", "Password"},
        {"Backup", "RDO_EffHeigh"},
        {"NVRClient", "BrowserSetting"},
        {"UserLogin", "IDS_BUTTON_LOGIN_CANCEL"},
        {"TaskManager", "IDS_TARGET_SET_FAILED"},
    };
    for (const auto& [section, key] : keys) {
        EXPECT_TRUE(english.Find(section, key).has_value()) << key;
        EXPECT_TRUE(german.Find(section, key).has_value()) << key;
    }
    // Every line of one file has its counterpart in the other.
    for (const auto& [from, to] : {std::pair{&english, &german}, std::pair{&german, &english}}) {
        // Reads the raw text of the file on the from side, so its lines can be walked one by one.
        const std::string text =
            from == &english ? ReadFile(folder + "/Uicode_eng.bin") : ReadFile(folder + "/Uicode_ger.bin");
        std::string section;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("[")) {
                // A header line sets the section for the key lines after it, taking the text
                // between the brackets.
                section = line.substr(1, line.find(']') - 1);
            } else if (const size_t equals = line.find('='); equals != std::string::npos && !line.starts_with(";")) {
                // A line with '=' that is not a ';' comment is a key, named by everything before
                // the first '='.
                EXPECT_TRUE(to->Find(section, line.substr(0, equals)).has_value()) << section << "/" << line;
            }
        }
    }

    // The lookup below succeeds only if the path the table builds from this folder reaches the
    // shipped German file.
    WriteFile(SettingsFilePath(), "[FixPath]\nQUILLSetUpPath=" + folder + "/..\n");
    const CMultiLangString table(4);
    EXPECT_EQ(LookupInto(table, "TAVRIN", "IDS_IPCAM_REFRESH", 32, u"Refresh"), u"Aktualisieren");
    // The line break must sit at position 41 as CR LF, showing that backslash-n in the shipped
    // file is expanded.
    EXPECT_EQ(LookupInto(table, "TAVRIN", "IDS_SUG_REFRESH", 256).find(u".\r\nBitte"), 41u);
}

}  // namespace
