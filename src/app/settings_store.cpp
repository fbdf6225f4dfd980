/*
 * Routes each declared setting to its store. Integer and text settings go to the settings or boot
 * profile file that SettingsFilePathOf picks, and mirror settings go to a registry key opened on
 * each call. Integers are written as decimal text through the text writer. The helpers at the end
 * add fallbacks on top of these reads and store the value they settle on, so a later call finds
 * it.
 */
#include "app/settings_store.h"

#include "app/language_choice.h"
#include "app/profile.h"
#include "app/registry.h"
#include "app/settings_file_write.h"
#include "app/settings_paths.h"

std::string SettingsFilePathOf(SettingsFileId file)
{
    // Any id other than Boot resolves to the settings file.
    return file == SettingsFileId::Boot ? BootFilePath() : SettingsFilePath();
}

int ReadSetting(const IntSetting& setting)
{
    return ReadProfileInt(SettingsFilePathOf(setting.file), setting.section, setting.key, setting.defaultValue);
}

bool WriteSetting(const IntSetting& setting, int value)
{
    // Stored as decimal text, so 42 becomes "42". The text setting built here only names the
    // place; its empty default is never read.
    return WriteSetting(TextSetting{setting.file, setting.section, setting.key, ""}, std::to_string(value));
}

std::string ReadSetting(const TextSetting& setting)
{
    return ReadProfileString(SettingsFilePathOf(setting.file), setting.section, setting.key, setting.defaultValue,
                             kTextSettingReadBytes);
}

bool WriteSetting(const TextSetting& setting, std::string_view value)
{
    // Only settings-file writes go through WriteSettingsFileString; boot-file writes go straight
    // to the profile writer.
    if (setting.file == SettingsFileId::Settings)
        return WriteSettingsFileString(setting.section, setting.key, value);
    return WriteProfileString(BootFilePath(), setting.section, setting.key, value);
}

std::u16string ReadSetting(const MirrorStringSetting& setting)
{
    return CRegistry(setting.keyPath).ReadString(setting.value, setting.defaultValue);
}

bool WriteSetting(const MirrorStringSetting& setting, std::u16string_view value)
{
    return CRegistry(setting.keyPath).WriteString(setting.value, value);
}

uint32_t ReadSetting(const MirrorDwordSetting& setting)
{
    return CRegistry(setting.keyPath).ReadDword(setting.value, setting.defaultValue);
}

bool WriteSetting(const MirrorDwordSetting& setting, uint32_t value)
{
    return CRegistry(setting.keyPath).WriteDword(setting.value, value);
}

uint32_t ReadAdvancedOptions()
{
    const std::string text = ReadSetting(settings::kQuillAdv);
    // A stored text wins, and only an empty one falls back to the mirror. Writing that value back
    // makes the next call take this branch.
    if (!text.empty()) {
        return ParseLenientHex(text);
    }
    const uint32_t code = ReadSetting(settings::kAdvanceCode);
    WriteSetting(settings::kQuillAdv, FormatUpperHex(code));
    return code;
}

int ReadPasswordLenMax()
{
    const IntSetting& setting = settings::kPasswordLenMax;
    // Read as text with the missing-value marker as default, so a missing key can be told apart
    // from one that holds the default number.
    const std::string stored = ReadProfileString(SettingsFilePathOf(setting.file), setting.section, setting.key,
                                                 kMissingValue, kTextSettingReadBytes);
    if (!IsMissingValue(stored)) {
        return ParseLeadingDecimal(stored);
    }
    WriteSetting(setting, setting.defaultValue);
    return setting.defaultValue;
}

int ReadLanguageSetting()
{
    const int stored = ReadSetting(settings::kLanguage);
    if (stored <= settings::kHighestLanguageSetting) {
        return stored;
    }
    // The mirror holds an unsigned number; anything past the setting range means "not set".
    const uint32_t mirrored = ReadSetting(settings::kMirrorLanguage);
    const int code = mirrored <= static_cast<uint32_t>(settings::kHighestLanguageSetting) ? static_cast<int>(mirrored)
                                                                                          : ChooseLanguageFromUi();
    WriteSetting(settings::kLanguage, code);
    return code;
}

int ReadScanDevicesType()
{
    // ReadSetting would apply the declared default, so the profile is read directly with the
    // default picked for the edition.
    const int defaultValue = ReadSetting(settings::kScanChromeVersion) != 0 ? settings::kScanDevicesTypeChromeDefault
                                                                            : settings::kScanDevicesType.defaultValue;
    const IntSetting& setting = settings::kScanDevicesType;
    return ReadProfileInt(SettingsFilePathOf(setting.file), setting.section, setting.key, defaultValue);
}
