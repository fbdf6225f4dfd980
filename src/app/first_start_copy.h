#pragma once
// The first-start copy: on the first start after an installation, the boot file's section
// InstallCopy lists INI writes (file, section, key, value) that the scanner performs once.

#include <optional>
#include <string>
#include <string_view>

// More entries than any installation writes; a larger CopyMax is cut to this.
constexpr int kMaxCopyEntries = 1024;

// The folder the installation's entries named on Windows; entries under it land in our data
// folder.
inline constexpr std::string_view kWindowsDataFolder = "C:\\quillusers\\";

// The file a CopyFile entry names, confined to the data folder: a name relative to it, a path
// inside it, or a path under kWindowsDataFolder. Anything that leaves the folder gives nothing.
std::optional<std::string> ResolveCopyTarget(std::string_view entry);

// When ScanFirstTimeBoot of the boot file is 1 and CopyMax nonzero, performs every complete
// entry (file, section and key present; the value as stored, byte for byte), skips the others,
// and stores ScanFirstTimeBoot 0. Returns whether the copy ran.
bool RunFirstStartCopy();
