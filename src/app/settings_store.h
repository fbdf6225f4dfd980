#pragma once
// Reads and writes of the declared settings (settings_keys.h). Settings problems are never
// errors for the user: a missing or unreadable file reads as its defaults. Writes return false
// when nothing was stored, for callers that care.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings_keys.h"

// Longest text setting read, in bytes including the terminating zero.
constexpr size_t kTextSettingReadBytes = 2048;

std::string SettingsFilePathOf(SettingsFileId file);

int ReadSetting(const IntSetting& setting);
bool WriteSetting(const IntSetting& setting, int value);

// UTF-8 as stored.
std::string ReadSetting(const TextSetting& setting);
bool WriteSetting(const TextSetting& setting, std::string_view value);

// Mirror values: the first read stores the default in the settings file.
std::u16string ReadSetting(const MirrorStringSetting& setting);
bool WriteSetting(const MirrorStringSetting& setting, std::u16string_view value);
uint32_t ReadSetting(const MirrorDwordSetting& setting);
bool WriteSetting(const MirrorDwordSetting& setting, uint32_t value);

// The advanced option bits: QUILLAdv read as lenient hexadecimal; when it is empty, AdvanceCode
// of the BootSetting mirror, which is then stored in QUILLAdv as upper-case hexadecimal.
uint32_t ReadAdvancedOptions();

// The minimum password length for new accounts; stores the default when the key is missing.
int ReadPasswordLenMax();

// The stored language code; when not set, the BootSetting mirror's, and when that is not set
// either, the one for the user's locale. A code found by a fallback is stored.
int ReadLanguageSetting();

// ScanDevicesType with its default of the edition: 19 when ScanChromeVersion is nonzero.
int ReadScanDevicesType();
