#include "app/settings_file_write.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/profile.h"
#include "app/settings_paths.h"
#include "platform/file_store.h"

namespace {

// Once private, the folder and file stay so, so a later write finds nothing to tighten and the
// notice comes once rather than with every write.
void KeepSettingsPrivate()
{
    const std::string folder = DataFolder();
    const bool folderTightened = MakeOwnerOnly(folder) == OwnerOnlyResult::kTightened;
    const bool fileTightened = MakeOwnerOnly(SettingsFilePath()) == OwnerOnlyResult::kTightened;
    if (!folderTightened && !fileTightened)
        return;
    std::fprintf(stderr,
                 "%s: the data folder %s and its settings file could be read by other users of this computer; "
                 "they hold device passwords, so they are now yours alone (folder 0700, file 0600)\n",
                 program_invocation_short_name, folder.c_str());
}

}  // namespace

bool WriteSettingsFileString(std::string_view section, std::string_view key, std::string_view value)
{
    KeepSettingsPrivate();
    return WriteProfileString(SettingsFilePath(), section, key, value);
}
