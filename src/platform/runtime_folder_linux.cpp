#include "platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/folders.h"

namespace {

constexpr mode_t kPrivateMode = 0700;
constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kWritableByOthers = 0022;
constexpr const char* kOverrideVariable = "TAVRIN_RUNTIME_DIR";
constexpr std::string_view kRuntimeSubfolder = "tavrin";
constexpr std::string_view kTmpFolderPrefix = "/tmp/tavrin-";

// Empty unless the variable holds an absolute path of sane length.
std::string AbsoluteEnvironmentPath(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return {};
    }
    const std::string_view text(value);
    if (text.empty() || text.front() != '/' || text.size() > kMaxFolderPathBytes) {
        return {};
    }
    return std::string(text);
}

// A trailing slash would make lstat look through a symbolic link to the folder it names.
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool IsFolderOfOurs(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

bool IsPrivateFolderOfOurs(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return false;
    }
    return IsFolderOfOurs(info) && (info.st_mode & kPermissionBits) == kPrivateMode;
}

// A folder made here gets exactly 0700 whatever the umask; one that already exists keeps its
// mode and is judged by it.
bool MakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), kPrivateMode) == 0) {
        if (chmod(path.c_str(), kPrivateMode) != 0) {
            return false;
        }
    } else if (errno != EEXIST) {
        return false;
    }
    return IsPrivateFolderOfOurs(path);
}

bool IsUsableXdgRuntimeFolder(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return false;
    }
    return IsFolderOfOurs(info) && (info.st_mode & kWritableByOthers) == 0;
}

// XDG_RUNTIME_DIR must also be closed to others: someone who could write there could swap our
// subfolder for theirs.
std::string DefaultRuntimeFolder()
{
    const std::string xdg = WithoutTrailingSlashes(AbsoluteEnvironmentPath("XDG_RUNTIME_DIR"));
    if (!xdg.empty() && IsUsableXdgRuntimeFolder(xdg)) {
        return xdg + "/" + std::string(kRuntimeSubfolder);
    }
    return std::string(kTmpFolderPrefix) + std::to_string(geteuid());
}

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

std::string PrivateRuntimeFolder()
{
    // An override that cannot be used is refused rather than replaced by the real folder, so a
    // test never reaches the windows of a real session.
    const std::string folder = IsSet(kOverrideVariable)
                                   ? WithoutTrailingSlashes(AbsoluteEnvironmentPath(kOverrideVariable))
                                   : DefaultRuntimeFolder();
    if (folder.empty() || !MakePrivateFolder(folder)) {
        return {};
    }
    return folder + "/";
}
