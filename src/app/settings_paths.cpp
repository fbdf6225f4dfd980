/*
 * Builds each settings file path from its folder at every call.
 */
#include "app/settings_paths.h"

std::string SettingsFilePath()
{
    return DataFolder() + "softinfo.irt";
}

std::string BootFilePath()
{
    return BootFolder() + "bootinfo.irt";
}
