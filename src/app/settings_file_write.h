#pragma once
// Every write of the scanner's own settings file (settings_paths.h) goes through here. The file
// holds device passwords and key pins, so a data folder or settings file that other users can
// read (opened by hand, or copied from another computer) is made the user's alone before the
// write, and the user is told what changed.

#include <string_view>

// As WriteProfileString on the settings file; false when nothing was written.
bool WriteSettingsFileString(std::string_view section, std::string_view key, std::string_view value);
