/*
 * Carries out the INI writes that an installation lists in the boot file, once, after it.
 * RunFirstStartCopy checks the ScanFirstTimeBoot flag and the CopyMax count, then reads each
 * numbered entry's four fields. It skips entries with a missing field and keeps the target file
 * inside the data folder through ResolveCopyTarget. Finally it clears the flag so later starts do
 * nothing.
 */
#include "app/first_start_copy.h"

#include <algorithm>
#include <vector>

#include "app/ini_document.h"
#include "app/profile.h"
#include "app/settings_keys.h"
#include "app/settings_paths.h"
#include "app/settings_store.h"

namespace {

// One numbered entry as read; any field may hold the missing-value sentinel.
struct CopyEntry {
    std::string file;
    std::string section;
    std::string key;
    std::string value;
};

CopyEntry ReadCopyEntry(const std::string& bootFile, int index)
{
    using namespace settings;
    // Each field's key is its prefix plus the index, e.g. kCopyFilePrefix followed by "3". Each
    // field is read with its own byte limit and kMissingValue as the default, so an absent key can
    // be told apart.
    const std::string number = std::to_string(index);
    auto read = [&](std::string_view prefix, size_t bytes) {
        return ReadProfileString(bootFile, kInstallCopySection, std::string(prefix) + number, kMissingValue, bytes);
    };
    return {read(kCopyFilePrefix, kCopyFileBytes), read(kCopySectPrefix, kCopySectBytes),
            read(kCopyKeyPrefix, kCopyKeyBytes), read(kCopyValPrefix, kCopyValBytes)};
}

// A value that is missing would be stored as the sentinel text itself, which every reader then
// takes for "missing" anyway; such an entry is skipped like the other incomplete ones.
bool IsComplete(const CopyEntry& entry)
{
    return !IsMissingValue(entry.file) && !IsMissingValue(entry.section) && !IsMissingValue(entry.key) &&
           !IsMissingValue(entry.value);
}

// Looks at whole slash-separated segments: "a/../b" is a parent step, but "a..b" and "..x" are
// not.
bool HasParentStep(std::string_view relative)
{
    while (!relative.empty()) {
        const size_t slash = relative.find('/');
        if (relative.substr(0, slash) == "..") {
            return true;
        }
        // With no slash left, the rest is the last segment and is removed whole, which ends the
        // loop.
        relative.remove_prefix(slash == std::string_view::npos ? relative.size() : slash + 1);
    }
    return false;
}

}  // namespace

std::optional<std::string> ResolveCopyTarget(std::string_view entry)
{
    const std::string dataFolder = DataFolder();
    std::string relative;
    // The Windows prefix matches without regard to case; the data folder prefix below must match
    // exactly.
    if (entry.size() >= kWindowsDataFolder.size() &&
        EqualsNoCase(entry.substr(0, kWindowsDataFolder.size()), kWindowsDataFolder)) {
        relative = entry.substr(kWindowsDataFolder.size());
    } else if (entry.starts_with(dataFolder)) {
        relative = entry.substr(dataFolder.size());
    } else {
        relative = entry;
    }
    // Backslashes become slashes after the prefix is cut, so the checks see one separator:
    // "C:\quillusers\Lang\a.ini" gives "Lang/a.ini" and the target DataFolder() + "Lang/a.ini".
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // Refuses a name that is empty, absolute or ends in a folder separator. Also refuses any ':'
    // (a drive or stream) and any ".." segment.
    if (relative.empty() || relative.front() == '/' || relative.back() == '/' ||
        relative.find(':') != std::string::npos || HasParentStep(relative)) {
        return std::nullopt;
    }
    return dataFolder + relative;
}

bool RunFirstStartCopy()
{
    if (ReadSetting(settings::kScanFirstTimeBoot) != 1) {
        return false;
    }
    // A negative CopyMax stays negative, so no entry runs, yet the flag is still cleared and true
    // returned.
    const int copyMax = std::min(ReadSetting(settings::kCopyMax), kMaxCopyEntries);
    if (copyMax == 0) {
        return false;
    }
    const std::string bootFile = BootFilePath();
    for (int i = 0; i < copyMax; ++i) {
        const CopyEntry entry = ReadCopyEntry(bootFile, i);
        if (!IsComplete(entry)) {
            continue;
        }
        if (const auto target = ResolveCopyTarget(entry.file)) {
            WriteProfileString(*target, entry.section, entry.key, entry.value);
        }
    }
    // Cleared even when entries were skipped or refused, so nothing is retried on a later start.
    WriteSetting(settings::kScanFirstTimeBoot, 0);
    return true;
}
