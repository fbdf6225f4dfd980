#pragma once
// The device key pins (comm/device_key_pins.h) kept in the settings file: section DeviceKeys,
// switched by PinDeviceKeys (settings_keys.h). Programs install one store at start; the window
// and tavrin-cli hear through the listener when a device shows another key than before.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "comm/device_key_pins.h"

class SettingsDeviceKeyStore final : public DeviceKeyPins {
public:
    using ChangeListener = std::function<void(const std::string& host, uint16_t port)>;

    bool Enabled() override;
    std::optional<std::string> Pinned(const std::string& host, uint16_t port) override;
    // Creates the data folder when it is missing, so the first contact is remembered.
    void Pin(const std::string& host, uint16_t port, const std::string& pin) override;
    void KeyChanged(const std::string& host, uint16_t port) override;

    // Told (on the thread of the transfer) when a device shows another key than its pinned one.
    void SetChangeListener(ChangeListener listener);

private:
    std::mutex m_lock;
    ChangeListener m_listener;
};

// The settings key of a device's pin: "10.77.0.2/443".
std::string DeviceKeyName(const std::string& host, uint16_t port);

// Forgets the key pinned for the device, so that the next contact pins the key it shows then
// (after a device was given a new certificate on purpose). Creates the data folder when it is
// missing, as a pin does. False when nothing could be written.
bool ForgetDeviceKey(const std::string& host, uint16_t port);

// The process's store, installed as the transfers' pins (InstallDeviceKeyPins) on first call.
SettingsDeviceKeyStore& InstallSettingsDeviceKeyStore();
