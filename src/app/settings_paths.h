#pragma once
// The two settings files. Each call follows the data folder of the moment (see DataFolder).

#include <string>

#include "platform/folders.h"

// The scanner's own settings; "softinfo.irt" in the data folder.
std::string SettingsFilePath();

// Provided by the installation; "bootinfo.irt" in the boot folder.
std::string BootFilePath();
