#pragma once
// The device lists the commands read: the JSON lines `tavrin-cli scan --json` prints, one
// device per line; blank lines are skipped.

#include <functional>
#include <string>

#include "discovery/store/device_record.h"

// Hands each device of text to take with its line; false, with error naming the line, at the
// first line that is no device.
bool ReadDeviceLines(const std::string& text,
                     const std::function<void(const DeviceRecord& device, const std::string& line)>& take,
                     std::string& error);
