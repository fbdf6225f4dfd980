/*
 * Keeps device key pins in the settings file under the key "host/port" of the device keys section.
 * Pinned accepts a stored value only when it starts with the "sha256//" prefix. Pin and
 * ForgetDeviceKey create the data folder before writing. One mutex serialises pin reads and writes
 * and access to the listener. InstallSettingsDeviceKeyStore builds a single static store and hands
 * it to InstallDeviceKeyPins once.
 */
#include "app/device_key_store.h"

#include "app/profile.h"
#include "app/settings_file_write.h"
#include "app/settings_paths.h"
#include "app/settings_store.h"
#include "platform/file_store.h"

namespace {

// A pin is "sha256//" and 44 Base64 characters; anything much longer is not one.
constexpr size_t kPinReadBytes = 128;
constexpr std::string_view kPinPrefix = "sha256//";

}  // namespace

std::string DeviceKeyName(const std::string& host, uint16_t port)
{
    return host + "/" + std::to_string(port);
}

bool SettingsDeviceKeyStore::Enabled()
{
    // Any nonzero value of the setting switches pinning on, not only 1.
    return ReadSetting(settings::kPinDeviceKeys) != 0;
}

std::optional<std::string> SettingsDeviceKeyStore::Pinned(const std::string& host, uint16_t port)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A missing key reads as "", which fails the prefix test below, so an unknown device has no
    // pin; the bare prefix with nothing after it is refused too.
    const std::string pin = ReadProfileString(SettingsFilePath(), settings::kDeviceKeysSection,
                                              DeviceKeyName(host, port), "", kPinReadBytes);
    // Anything else in the file (a hand edit) pins nothing rather than refusing every contact.
    if (pin.size() <= kPinPrefix.size() || pin.compare(0, kPinPrefix.size(), kPinPrefix) != 0)
        return std::nullopt;
    return pin;
}

void SettingsDeviceKeyStore::Pin(const std::string& host, uint16_t port, const std::string& pin)
{
    std::lock_guard<std::mutex> guard(m_lock);
    CreateFolderChain(DataFolder());
    WriteSettingsFileString(settings::kDeviceKeysSection, DeviceKeyName(host, port), pin);
}

void SettingsDeviceKeyStore::KeyChanged(const std::string& host, uint16_t port)
{
    // The listener is copied under the lock and called after it is released, so a listener that
    // calls SetChangeListener or Pin on this thread does not try to take the non-recursive mutex
    // twice.
    ChangeListener listener;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        listener = m_listener;
    }
    if (listener)
        listener(host, port);
}

void SettingsDeviceKeyStore::SetChangeListener(ChangeListener listener)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_listener = std::move(listener);
}

bool ForgetDeviceKey(const std::string& host, uint16_t port)
{
    CreateFolderChain(DataFolder());
    // An empty value fails Pinned's prefix test, so the device reads as unpinned afterwards.
    return WriteSettingsFileString(settings::kDeviceKeysSection, DeviceKeyName(host, port), "");
}

SettingsDeviceKeyStore& InstallSettingsDeviceKeyStore()
{
    // Function-local statics are built once even under concurrent first calls, and call_once
    // installs the store exactly once.
    static SettingsDeviceKeyStore store;
    static std::once_flag installed;
    std::call_once(installed, [] { InstallDeviceKeyPins(&store); });
    return store;
}
