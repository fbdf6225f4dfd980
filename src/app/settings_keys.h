#pragma once
// Every key of the settings and boot files, declared once with its file, section, type and
// default. Code reads and writes a key only through its declaration (settings_store.h).

#include <cstdint>
#include <string_view>

enum class SettingsFileId { Settings, Boot };

// A decimal number.
struct IntSetting {
    SettingsFileId file;
    std::string_view section;
    std::string_view key;
    int defaultValue;
};

// A UTF-8 text.
struct TextSetting {
    SettingsFileId file;
    std::string_view section;
    std::string_view key;
    std::string_view defaultValue;
};

// A text in a mirror section of the settings file (see registry.h).
struct MirrorStringSetting {
    std::u16string_view keyPath;
    std::string_view value;
    std::u16string_view defaultValue;
};

// A number in a mirror section of the settings file.
struct MirrorDwordSetting {
    std::u16string_view keyPath;
    std::string_view value;
    uint32_t defaultValue;
};

namespace settings {

// Stored language codes above this mean "not set".
constexpr int kLanguageNotSet = 65535;
constexpr int kHighestLanguageSetting = 65534;

inline constexpr std::u16string_view kBootSettingMirror = u"Software\\HALVARD_64BIT\\BootSetting";
inline constexpr std::u16string_view kBrowserMirror = u"Software\\HALVARD_64BIT\\Browser";
inline constexpr std::u16string_view kTavrinMirror = u"Software\\Tavrin";

// Settings file, section Init.
inline constexpr IntSetting kLanguage{SettingsFileId::Settings, "Init", "Language", kLanguageNotSet};
// Upper-case hexadecimal; missing means "take AdvanceCode" (ReadAdvancedOptions).
inline constexpr TextSetting kQuillAdv{SettingsFileId::Settings, "Init", "QUILLAdv", ""};
inline constexpr IntSetting kUniReEditOrNot{SettingsFileId::Settings, "Init", "UniReEditOrNot", 0};
inline constexpr IntSetting kFontSizeChange{SettingsFileId::Settings, "Init", "FontSizeChange", 1};
// The minimum length of a new account's password, whatever the name says; written when missing.
inline constexpr IntSetting kPasswordLenMax{SettingsFileId::Settings, "Init", "PasswordLenMax", 8};
// What the batch dialogs pre-fill as the device account, and the user agent the recorders
// accept. Read only: the built-in values stay out of the file unless someone puts them there.
inline constexpr TextSetting kDeviceUserName{SettingsFileId::Settings, "Init", "DeviceUserName", "admin"};
inline constexpr TextSetting kDevicePassword{SettingsFileId::Settings, "Init", "DevicePassword", "Kite5678"};
inline constexpr TextSetting kRecorderAccessToken{SettingsFileId::Settings, "Init", "RecorderAccessToken",
                                                  "u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8dKLzdocJ2isAjIhKtJ0RlgLKOmxgJ"};
static_assert(kRecorderAccessToken.defaultValue.size() == 64);
// The password the older recorder firmware has before its first account (the "oldpwd" of the
// first-account command); read only.
inline constexpr TextSetting kRecorderFactoryPassword{SettingsFileId::Settings, "Init", "RecorderFactoryPassword",
                                                      "7392"};

// Whether the HTTPS keys of devices are pinned at first contact and checked later (nonzero) or
// not looked at (0); read only, on by default. The pins are in section DeviceKeys, one key per
// device and port ("10.77.0.2/443", "fe80::1/443") holding "sha256//" and a Base64 hash; an
// empty value pins nothing (app/device_key_store.h).
inline constexpr IntSetting kPinDeviceKeys{SettingsFileId::Settings, "Init", "PinDeviceKeys", 1};
// Whether a scan of the UDP type also asks the maintenance tool to search for the recorder
// family (nonzero, when the tool and its library are installed) or not (0); read only, on by
// default.
inline constexpr IntSetting kToolSearch{SettingsFileId::Settings, "Init", "ToolSearch", 1};
inline constexpr std::string_view kDeviceKeysSection = "DeviceKeys";

// Settings file, other sections.
inline constexpr TextSetting kQuillSetUpPath{SettingsFileId::Settings, "FixPath", "QUILLSetUpPath", ""};
inline constexpr IntSetting kScanSpeed{SettingsFileId::Settings, "Tavrin", "ScanSpeed", 1};
// The default when ScanChromeVersion of the boot file is 0; see ScanDevicesTypeDefault.
inline constexpr IntSetting kScanDevicesType{SettingsFileId::Settings, "Tavrin", "ScanDevicesType", 1};
constexpr int kScanDevicesTypeChromeDefault = 19;

// Mirror "Software\HALVARD_64BIT\BootSetting".
inline constexpr MirrorStringSetting kTavrinName{kBootSettingMirror, "TavrinName", u"Tavrin"};
inline constexpr MirrorDwordSetting kAdvanceCode{kBootSettingMirror, "AdvanceCode", 0};
inline constexpr MirrorDwordSetting kMirrorLanguage{kBootSettingMirror, "Language", kLanguageNotSet};
inline constexpr MirrorDwordSetting kProductionLine{kBootSettingMirror, "Production Line", 0};

// Mirror "Software\HALVARD_64BIT\Browser".
inline constexpr MirrorDwordSetting kBrowserId{kBrowserMirror, "BrowserID", 0};
inline constexpr MirrorStringSetting kBrowser{kBrowserMirror, "Browser", u""};

// Mirror "Software\Tavrin": the hand-back of the chosen device (written only) and the recorder
// mode of the set-as-default dialog.
inline constexpr MirrorStringSetting kSelectModel{kTavrinMirror, "select Model", u""};
inline constexpr MirrorStringSetting kSelectPort{kTavrinMirror, "select Port", u""};
inline constexpr MirrorStringSetting kSelectVideoPort{kTavrinMirror, "select Video Port", u""};
inline constexpr MirrorStringSetting kSelectName{kTavrinMirror, "select Name", u""};
inline constexpr MirrorStringSetting kSelectOnvifPort{kTavrinMirror, "select ONVIF Port", u""};
inline constexpr MirrorStringSetting kSelectDataPort{kTavrinMirror, "select Data Port", u""};
inline constexpr MirrorStringSetting kSelectIp{kTavrinMirror, "select IP", u""};
inline constexpr MirrorDwordSetting kNvrMode{kTavrinMirror, "NVR Mode", 0};

// Boot file.
inline constexpr IntSetting kScanFirstTimeBoot{SettingsFileId::Boot, "Init", "ScanFirstTimeBoot", 0};
inline constexpr IntSetting kScanChromeVersion{SettingsFileId::Boot, "Init", "ScanChromeVersion", 0};
inline constexpr IntSetting kCopyMax{SettingsFileId::Boot, "InstallCopy", "CopyMax", 0};
// Entry i of the first-start copy: "CopyFile<i>", "CopySect<i>", "CopyKey<i>", "CopyVal<i>".
inline constexpr std::string_view kInstallCopySection = "InstallCopy";
inline constexpr std::string_view kCopyFilePrefix = "CopyFile";
inline constexpr std::string_view kCopySectPrefix = "CopySect";
inline constexpr std::string_view kCopyKeyPrefix = "CopyKey";
inline constexpr std::string_view kCopyValPrefix = "CopyVal";
// Their read sizes in bytes, including the terminating zero.
constexpr size_t kCopyFileBytes = 260;
constexpr size_t kCopySectBytes = 260;
constexpr size_t kCopyKeyBytes = 64;
constexpr size_t kCopyValBytes = 260;

}  // namespace settings
