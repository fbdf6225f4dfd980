#pragma once
// tavrin-cli device-key: the HTTPS keys pinned at devices' first contact
// (app/device_key_store.h), and the warning every command prints when a device shows another.

#include <iosfwd>
#include <string>

#include "docs/cli11_forward.h"

// Installs the settings file's pins for this run; a changed key is reported once per device
// on err.
void InstallDeviceKeyWarnings(std::ostream& err);

// Exit code: 0 when the pin was removed, 1 when the settings file could not be written, 2 for
// bad input.
int RunForgetDeviceKey(const std::string& device, std::ostream& err);

void AddDeviceKeyCommand(CLI::App& app, int& exitCode);
