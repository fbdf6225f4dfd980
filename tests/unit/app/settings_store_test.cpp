/*
 * Tests the typed settings store: reads of int, text and mirror settings and their defaults, the
 * storing of some defaults on first read, and the rules for QUILLAdv, Language, PasswordLenMax and
 * ScanDevicesType. Most tests create the data folder, write the settings file at SettingsFilePath,
 * and then compare ReadSetting or a read helper with the expected value and, where the read stores
 * what it found, check the file afterwards. Two parameterized suites carry their cases as structs
 * printed by name. The last tests check that writes tighten the permissions of the data folder and
 * the settings file.
 */
#include "app/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/profile.h"
#include "app/registry.h"
#include "app/settings_paths.h"
#include "support/data_folder_fixture.h"

namespace {

class SettingsStoreTest : public DataFolderTest {};

TEST_F(SettingsStoreTest, FreshDataFolderGivesEveryDefault)
{
    // Without CreateDataFolder, every read here runs against a folder that does not exist.
    const IntSetting* ints[] = {&settings::kLanguage,          &settings::kUniReEditOrNot,
                                &settings::kFontSizeChange,    &settings::kScanSpeed,
                                &settings::kScanDevicesType,   &settings::kScanFirstTimeBoot,
                                &settings::kScanChromeVersion, &settings::kCopyMax};
    for (const IntSetting* setting : ints) {
        // Each read must equal the default built into the setting.
        EXPECT_EQ(ReadSetting(*setting), setting->defaultValue) << setting->key;
    }
    const TextSetting* texts[] = {&settings::kQuillAdv, &settings::kQuillSetUpPath, &settings::kDeviceUserName,
                                  &settings::kDevicePassword, &settings::kRecorderAccessToken};
    for (const TextSetting* setting : texts) {
        EXPECT_EQ(ReadSetting(*setting), setting->defaultValue) << setting->key;
    }
    const MirrorDwordSetting* dwords[] = {&settings::kAdvanceCode, &settings::kMirrorLanguage,
                                          &settings::kProductionLine, &settings::kBrowserId, &settings::kNvrMode};
    for (const MirrorDwordSetting* setting : dwords) {
        // Mirror settings are labeled by their value name.
        EXPECT_EQ(ReadSetting(*setting), setting->defaultValue) << setting->value;
    }
    EXPECT_EQ(ReadSetting(settings::kTavrinName), u"Tavrin");
    EXPECT_EQ(ReadSetting(settings::kBrowser), u"");
    // These three settings have their own read helpers with their own defaults.
    EXPECT_EQ(ReadPasswordLenMax(), 8);
    EXPECT_EQ(ReadAdvancedOptions(), 0u);
    EXPECT_EQ(ReadScanDevicesType(), 1);
    // Nothing could be stored, because the folder does not exist yet.
    EXPECT_FALSE(std::filesystem::exists(m_dataFolder));
}

TEST_F(SettingsStoreTest, BatchDialogAccountAndTokenKeepTheirBuiltInValues)
{
    // The built-in account values apply while no settings file exists.
    EXPECT_EQ(ReadSetting(settings::kDeviceUserName), "admin");
    EXPECT_EQ(ReadSetting(settings::kDevicePassword), "Kite5678");
    // Only the token's length is checked.
    EXPECT_EQ(ReadSetting(settings::kRecorderAccessToken).size(), 64u);
    CreateDataFolder();
    // Section and key in lower case still match, and the value in the file wins over the built-in
    // one.
    WriteFile(SettingsFilePath(), "[init]\ndevicepassword=Other#1\n");
    EXPECT_EQ(ReadSetting(settings::kDevicePassword), "Other#1");
}

TEST_F(SettingsStoreTest, MirrorReadsStoreTheirDefaultOnce)
{
    CreateDataFolder();
    // With nothing stored, reading a mirror setting writes its default into the file.
    EXPECT_EQ(ReadSetting(settings::kBrowserId), 0u);
    EXPECT_EQ(ReadSetting(settings::kTavrinName), u"Tavrin");
    const std::string file = ReadFile(SettingsFilePath());
    // Mirror values go into sections named after their registry path.
    EXPECT_NE(file.find("[Software\\HALVARD_64BIT\\Browser]\nBrowserID=0\n"), std::string::npos) << file;
    EXPECT_NE(file.find("[Software\\HALVARD_64BIT\\BootSetting]\nTavrinName=Tavrin\n"), std::string::npos) << file;

    // From now on the file alone decides.
    ASSERT_TRUE(WriteSetting(settings::kBrowserId, 0xFFFFFFFFu));
    // The full 32-bit value reads back unchanged.
    EXPECT_EQ(ReadSetting(settings::kBrowserId), 0xFFFFFFFFu);
    // 0xFFFFFFFF is stored as -1, its signed 32-bit form.
    EXPECT_NE(ReadFile(SettingsFilePath()).find("BrowserID=-1\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, MirrorStringsAreUtf8)
{
    CreateDataFolder();
    ASSERT_TRUE(WriteSetting(settings::kBrowser, u"/opt/Br\u00f6wser \u6f22/run"));
    // The file holds the UTF-8 bytes of the text.
    EXPECT_NE(ReadFile(SettingsFilePath()).find("Browser=/opt/Br\xC3\xB6wser \xE6\xBC\xA2/run\n"), std::string::npos);
    EXPECT_EQ(ReadSetting(settings::kBrowser), u"/opt/Br\u00f6wser \u6f22/run");
}

// One row of the QUILLAdv suite: the settings file to start from, the value ReadAdvancedOptions
// must return, and the raw text left in the file.
struct AdvancedCase {
    const char* name;
    const char* file;
    uint32_t expected;
    const char* storedAfter;  // QUILLAdv as found in the file afterwards
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const AdvancedCase& c, std::ostream* out)
{
    *out << c.name;
}

class AdvancedOptionsTest : public DataFolderTest, public ::testing::WithParamInterface<AdvancedCase> {};

TEST_P(AdvancedOptionsTest, ReadsQuillAdv)
{
    const AdvancedCase& c = GetParam();
    CreateDataFolder();
    WriteFile(SettingsFilePath(), c.file);
    EXPECT_EQ(ReadAdvancedOptions(), c.expected);
    // Reads the raw stored text back with the profile reader.
    EXPECT_EQ(ReadProfileString(SettingsFilePath(), "Init", "QUILLAdv", kMissingValue, 64), c.storedAfter);
}

// A 0x prefix and a trailing foreign letter read like ParseLenientHex and stay as written; an
// empty value takes the mirror's AdvanceCode and stores it as upper-case hex, 2748 being 0xABC; a
// missing value stores 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdvancedOptionsTest,
    ::testing::Values(AdvancedCase{"prefixed", "[Init]\nQUILLAdv=0x200\n", 0x200, "0x200"},
                      AdvancedCase{"digit_then_foreign_letter", "[Init]\nQUILLAdv=2G\n", 2, "2G"},
                      AdvancedCase{"empty_takes_mirror_code",
                                   "[Init]\nQUILLAdv=\n[Software\\HALVARD_64BIT\\BootSetting]\nAdvanceCode=2748\n",
                                   2748, "ABC"},
                      AdvancedCase{"missing_takes_default_code", "", 0, "0"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SettingsStoreTest, PasswordLenMaxIsStoredWhenMissing)
{
    CreateDataFolder();
    // The first read stores the default 8 into a file that was empty.
    EXPECT_EQ(ReadPasswordLenMax(), 8);
    EXPECT_EQ(ReadFile(SettingsFilePath()), "[Init]\nPasswordLenMax=8\n");
    // A written value then replaces it.
    ASSERT_TRUE(WriteSetting(settings::kPasswordLenMax, 12));
    EXPECT_EQ(ReadPasswordLenMax(), 12);
}

// One row of the language suite: starting file, LANG value, expected code, and the Language value
// under Init afterwards.
struct LanguageCase {
    const char* name;
    const char* file;
    const char* locale;
    int expected;
    const char* storedAfter;  // Language of section Init afterwards
};

void PrintTo(const LanguageCase& c, std::ostream* out)
{
    *out << c.name;
}

class LanguageSettingTest : public DataFolderTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageSettingTest, FallsBackAndStoresWhatItFound)
{
    const LanguageCase& c = GetParam();
    CreateDataFolder();
    WriteFile(SettingsFilePath(), c.file);
    // LANG gives the locale for the last fallback.
    setenv("LANG", c.locale, 1);
    EXPECT_EQ(ReadLanguageSetting(), c.expected);
    EXPECT_EQ(ReadProfileString(SettingsFilePath(), "Init", "Language", kMissingValue, 64), c.storedAfter);
}

// A set value in Init or in the mirror is used; 65535 in Init and 70000 or -1 in the mirror count
// as not set, so the locale decides; every case stores the chosen code under Init.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageSettingTest,
    ::testing::Values(LanguageCase{"stored", "[Init]\nLanguage=14\n", "de_DE.UTF-8", 14, "14"},
                      LanguageCase{"from_mirror", "[Software\\HALVARD_64BIT\\BootSetting]\nLanguage=5\n", "de_DE.UTF-8",
                                   5, "5"},
                      LanguageCase{"from_locale", "[Init]\nLanguage=65535\n", "de_DE.UTF-8", 4, "4"},
                      LanguageCase{"mirror_not_set_either", "[Software\\HALVARD_64BIT\\BootSetting]\nLanguage=70000\n",
                                   "zh_HK", 2, "2"},
                      LanguageCase{"negative_mirror_means_not_set",
                                   "[Software\\HALVARD_64BIT\\BootSetting]\nLanguage=-1\n", "C", 1, "1"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SettingsStoreTest, ScanDevicesTypeDefaultFollowsTheEdition)
{
    CreateDataFolder();
    // ScanChromeVersion=1 in the boot file changes the default to 19.
    WriteFile(BootFilePath(), "[Init]\nScanChromeVersion=1\n");
    EXPECT_EQ(ReadScanDevicesType(), 19);
    // A value in the settings file's Tavrin section overrides that default.
    WriteFile(SettingsFilePath(), "[Tavrin]\nScanDevicesType=3\n");
    EXPECT_EQ(ReadScanDevicesType(), 3);
}

TEST(RegistryRoot, UnknownHandlesMeanTheCurrentUser)
{
    // 0x80000002 maps to LocalMachine, while the other two values fall back to CurrentUser.
    EXPECT_EQ(NormalizeRegistryRoot(0x80000002), RegistryRoot::LocalMachine);
    EXPECT_EQ(NormalizeRegistryRoot(0x80000005), RegistryRoot::CurrentUser);
    EXPECT_EQ(NormalizeRegistryRoot(0), RegistryRoot::CurrentUser);
}

mode_t PermissionsOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    // Keeps the permission and special bits, dropping the file type.
    return info.st_mode & 07777;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search restarts one past each match, so overlapping matches count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A data folder left readable by others (by hand, or by a copy from another computer) keeps a
// device password in the open; the next write makes both the user's alone and says so once.
TEST_F(SettingsStoreTest, TheFirstWriteMakesAnOpenDataFolderPrivate)
{
    CreateDataFolder();
    WriteFile(SettingsFilePath(), "[init]\ndevicepassword=Other#1\n");
    // Opens the folder and the file to group and others before any write.
    ASSERT_EQ(chmod(m_dataFolder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(SettingsFilePath().c_str(), 0644), 0);

    testing::internal::CaptureStderr();
    // Two writes in a row: the notice must appear once, not once per write.
    ASSERT_TRUE(WriteSetting(settings::kDevicePassword, "Other#2"));
    ASSERT_TRUE(WriteSetting(settings::kBrowserId, 3u));
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(PermissionsOf(m_dataFolder), 0700u);
    EXPECT_EQ(PermissionsOf(SettingsFilePath()), 0600u);
    // The notice names the data folder exactly once.
    EXPECT_EQ(CountOf(said, m_dataFolder), 1u) << said;
    EXPECT_EQ(ReadSetting(settings::kDevicePassword), "Other#2");
}

TEST_F(SettingsStoreTest, APrivateDataFolderIsWrittenWithoutANotice)
{
    CreateDataFolder();
    // A folder that is already 0700 must produce no notice on stderr.
    ASSERT_EQ(chmod(m_dataFolder.c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(WriteSetting(settings::kDevicePassword, "Other#2"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The settings file is still made 0600.
    EXPECT_EQ(PermissionsOf(SettingsFilePath()), 0600u);
}

}  // namespace
