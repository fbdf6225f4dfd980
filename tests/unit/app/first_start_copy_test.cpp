/*
 * Checks the first-start copy: while the boot file's ScanFirstTimeBoot is 1, each complete entry
 * up to CopyMax writes its section, key and value into a file in the data folder, and the flag is
 * then set to 0 so the copy happens once. Targets are resolved against the data folder, and
 * entries that would land outside it are skipped.
 */
#include "app/first_start_copy.h"

#include <gtest/gtest.h>

#include "app/profile.h"
#include "app/settings_paths.h"
#include "support/data_folder_fixture.h"

namespace {

class FirstStartCopyTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        // The base SetUp has to run first, since it sets TAVRIN_DATA_DIR and m_dataFolder, which
        // CreateDataFolder uses.
        DataFolderTest::SetUp();
        CreateDataFolder();
    }
};

TEST_F(FirstStartCopyTest, PerformsOnlyCompleteEntriesAndResetsTheFlag)
{
    // Entry 0 has no key or value and is skipped; entry 1 names the settings file through its old
    // drive path, so Language=14 is added under the existing [Init] after its last key, with the
    // comment and FontSizeChange kept.
    WriteFile(BootFilePath(),
              "[Init]\nScanFirstTimeBoot=1\n"
              "[InstallCopy]\nCopyMax=2\n"
              "CopyFile0=softinfo.irt\nCopySect0=Init\n"
              "CopyFile1=C:\\quillusers\\softinfo.irt\nCopySect1=Init\nCopyKey1=Language\nCopyVal1=14\n");
    WriteFile(SettingsFilePath(), "; mine\n[Init]\nFontSizeChange=2\n");
    EXPECT_TRUE(RunFirstStartCopy());
    EXPECT_EQ(ReadFile(SettingsFilePath()), "; mine\n[Init]\nFontSizeChange=2\nLanguage=14\n");
    EXPECT_EQ(ReadProfileInt(BootFilePath(), "Init", "ScanFirstTimeBoot", 9), 0);
    // The flag is now 0, so a second run does nothing and returns false.
    EXPECT_FALSE(RunFirstStartCopy());
}

TEST_F(FirstStartCopyTest, CopiesAnsiValuesByteForByte)
{
    // Section and value bytes that are not UTF-8 are written unchanged, with no conversion.
    WriteFile(BootFilePath(), "[Init]\nScanFirstTimeBoot=1\n[InstallCopy]\nCopyMax=1\n"
                              "CopyFile0=other.ini\nCopySect0=Caf\xE9\nCopyKey0=Name\nCopyVal0=\xE9t\xE9 \x80\n");
    EXPECT_TRUE(RunFirstStartCopy());
    EXPECT_EQ(ReadFile(m_dataFolder + "other.ini"), "[Caf\xE9]\nName=\xE9t\xE9 \x80\n");
}

TEST_F(FirstStartCopyTest, DoesNothingWithoutTheFlagOrEntries)
{
    // A flag of 2 does not start the copy; neither the target file nor the boot file is touched.
    const std::string notFirst = "[Init]\nScanFirstTimeBoot=2\n[InstallCopy]\nCopyMax=1\n"
                                 "CopyFile0=softinfo.irt\nCopySect0=Init\nCopyKey0=Language\nCopyVal0=3\n";
    WriteFile(BootFilePath(), notFirst);
    EXPECT_FALSE(RunFirstStartCopy());
    EXPECT_FALSE(std::filesystem::exists(SettingsFilePath()));
    EXPECT_EQ(ReadFile(BootFilePath()), notFirst);

    // No entries: the flag stays, so the copy runs once the installation has written them.
    const std::string noEntries = "[Init]\nScanFirstTimeBoot=1\n";
    WriteFile(BootFilePath(), noEntries);
    EXPECT_FALSE(RunFirstStartCopy());
    EXPECT_EQ(ReadFile(BootFilePath()), noEntries);
}

// The boot file comes from outside the scanner; its entries may only write inside the data folder.
TEST_F(FirstStartCopyTest, CopyTargetsStayInTheDataFolder)
{
    // Backslashes become '/', a "C:\quillusers" prefix in any letter case stands for the data
    // folder, and a full path already inside it is kept; other absolute paths, other drives, ".."
    // steps that leave the folder, an empty name and a name ending in a separator give no target.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"softinfo.irt", m_dataFolder + "softinfo.irt"},
        {"FERRO38\\bootinfo.irt", m_dataFolder + "FERRO38/bootinfo.irt"},
        {"c:\\QuillUsers\\softinfo.irt", m_dataFolder + "softinfo.irt"},
        {m_dataFolder + "x.ini", m_dataFolder + "x.ini"},
        {"/etc/passwd", std::nullopt},
        {"..\\outside.ini", std::nullopt},
        {"C:\\quillusers\\..\\outside.ini", std::nullopt},
        {"D:\\other\\file.ini", std::nullopt},
        {m_dataFolder + "../outside.ini", std::nullopt},
        {"", std::nullopt},
        {"sub/", std::nullopt},
    };
    for (const auto& [entry, expected] : cases) {
        EXPECT_EQ(ResolveCopyTarget(entry), expected) << entry;
    }
}

TEST_F(FirstStartCopyTest, EntryOutsideTheDataFolderIsSkipped)
{
    const std::string outside = m_root + "/outside.ini";
    WriteFile(BootFilePath(), "[Init]\nScanFirstTimeBoot=1\n[InstallCopy]\nCopyMax=1\n"
                              "CopyFile0=" +
                                  outside + "\nCopySect0=A\nCopyKey0=k\nCopyVal0=v\n");
    // The run still counts as done and resets the flag, although its only entry was skipped.
    EXPECT_TRUE(RunFirstStartCopy());
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_EQ(ReadProfileInt(BootFilePath(), "Init", "ScanFirstTimeBoot", 9), 0);
}

}  // namespace
