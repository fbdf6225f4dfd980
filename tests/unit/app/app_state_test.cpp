/*
 * Checks the process-wide app state: the product title kept in the settings file, the first-start
 * copy run by static construction, the language code with its shared text table, and the caller id
 * taken from a command line.
 */
#include "app/app_state.h"

#include <gtest/gtest.h>

#include "app/multi_lang_string.h"
#include "app/profile.h"
#include "app/settings_paths.h"
#include "support/data_folder_fixture.h"

namespace {

class AppStateTest : public DataFolderTest {
protected:
    void TearDown() override
    {
        // The text table lives beyond one test, so it is destroyed before the base restores the
        // variables and removes the folder, and the next test starts without one.
        DestroyTextTable();
        DataFolderTest::TearDown();
    }
};

TEST_F(AppStateTest, FirstStartShowsTheDefaultTitleAndStoresItOnlyOnceTheFolderExists)
{
    InitProductTitle();
    EXPECT_EQ(ProductTitle(), u"Tavrin");
    // With no data folder the title is held only in memory; a later call stores it once the folder
    // exists.
    EXPECT_FALSE(std::filesystem::exists(SettingsFilePath()));

    CreateDataFolder();
    InitProductTitle();
    EXPECT_EQ(ReadFile(SettingsFilePath()), "[Software\\HALVARD_64BIT\\BootSetting]\nTavrinName=Tavrin\n");
}

TEST_F(AppStateTest, LongProductNameIsCutAndStoredCut)
{
    CreateDataFolder();
    const std::string name(80, 'N');
    WriteFile(SettingsFilePath(), "[Software\\HALVARD_64BIT\\BootSetting]\nTavrinName=" + name + "\n");
    InitProductTitle();
    EXPECT_EQ(ProductTitle(), std::u16string(63, u'N'));
    EXPECT_EQ(ReadProfileString(SettingsFilePath(), "Software\\HALVARD_64BIT\\BootSetting", "TavrinName", "", 256),
              std::string(63, 'N'));
}

TEST(CutProductTitle, NeverSplitsASurrogatePair)
{
    const std::u16string name = std::u16string(62, u'a') + u"\U0001F600" + u"b";
    // 62 letters, one character outside the BMP taking two UTF-16 units, then 'b' make 65 units; a
    // cut at 63 would keep only half of the pair, so the result stops at 62.
    EXPECT_EQ(CutProductTitle(name), std::u16string(62, u'a'));
    EXPECT_EQ(CutProductTitle(u"Kurz"), u"Kurz");
}

TEST_F(AppStateTest, StaticConstructionRunsTheCopyBeforeReadingTheTitle)
{
    CreateDataFolder();
    WriteFile(BootFilePath(), "[Init]\nScanFirstTimeBoot=1\n[InstallCopy]\nCopyMax=1\nCopyFile0=softinfo.irt\n"
                              "CopySect0=Software\\HALVARD_64BIT\\BootSetting\nCopyKey0=TavrinName\nCopyVal0=Site 7\n");
    RunStaticConstruction();
    EXPECT_EQ(ProductTitle(), u"Site 7");
    // The title comes from the copy entry, so the copy ran first; 9 would mean the flag key is
    // missing, so 0 shows the copy reset it.
    EXPECT_EQ(ReadProfileInt(BootFilePath(), "Init", "ScanFirstTimeBoot", 9), 0);
}

TEST_F(AppStateTest, LanguageCodeAndTextTable)
{
    CreateDataFolder();
    WriteFile(SettingsFilePath(), "[Init]\nLanguage=25\n");
    InitLanguage();
    EXPECT_EQ(LanguageCode(), 1);
    ASSERT_NE(TextTable(), nullptr);
    CMultiLangString* table = TextTable();

    WriteFile(SettingsFilePath(), "[Init]\nLanguage=2\n");
    InitLanguage();
    EXPECT_EQ(LanguageCode(), 2);
    // Initialising again keeps the same table object and only switches its current code.
    EXPECT_EQ(TextTable(), table);
    EXPECT_EQ(TextTable()->CurrentCode(), 2);

    DestroyTextTable();
    EXPECT_EQ(TextTable(), nullptr);
}

TEST_F(AppStateTest, CallerIdFromTheCommandLine)
{
    InitCallerId("/NVR  /CallerID=7");
    EXPECT_EQ(CallerId(), 7);
    InitCallerId("/NVR /CallerID=7");
    // With one space the marker is not found, and the earlier id of 7 is replaced by 0.
    EXPECT_EQ(CallerId(), 0);
}

}  // namespace
