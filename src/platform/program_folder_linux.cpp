/*
 * Finds where the running program lies through /proc/self/exe and decides from that folder whether
 * this is an installation or a build tree. ProgramFoldersFor tries the bin and program install
 * folders as suffixes of that folder and confirms a match by the presence of the shared files
 * folder. Otherwise both folders are the program's own folder.
 */
#include "platform/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <string_view>

#include "platform/folders.h"
#include "platform/install_layout.h"

namespace {

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithTrailingSlash(std::string path)
{
    // Unlike the helper in folders_linux, an empty path stays empty here.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path;
}

// The prefix (with a trailing '/') when folder is prefix + installed + '/', else empty.
std::string PrefixBefore(const std::string& folder, std::string_view installed)
{
    // For example, with installed "bin", "/usr/local/bin/" gives tail "/bin/" and prefix
    // "/usr/local/", and "/bin/" alone gives "/".
    const std::string tail = "/" + std::string(installed) + "/";
    if (folder.size() < tail.size() || !folder.ends_with(tail)) {
        return {};
    }
    return folder.substr(0, folder.size() - tail.size() + 1);
}

}  // namespace

ProgramFolders ProgramFoldersFor(const std::string& runningProgramFolder)
{
    const std::string folder = WithTrailingSlash(runningProgramFolder);
    // tavrin and tavrin-cli lie in bin/, morvel in the program folder itself.
    for (const std::string_view installed : {kInstallBinDir, kInstallProgramDir}) {
        const std::string prefix = PrefixBefore(folder, installed);
        if (prefix.empty()) {
            continue;
        }
        const std::string files = prefix + std::string(kInstallFilesDir) + "/";
        // Requiring the shared files folder keeps a build tree that happens to sit in a folder
        // named like bin/ from being taken for an installation.
        if (IsFolder(files)) {
            return {prefix + std::string(kInstallProgramDir) + "/", files};
        }
    }
    return {folder, folder};
}

std::string RunningProgramFolder()
{
    std::array<char, kMaxFolderPathBytes + 1> buffer{};
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink neither adds a terminator nor reports truncation, so a result that fills the whole
    // buffer may be cut short and is refused.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) {
        return {};
    }
    const std::string_view path(buffer.data(), static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    // The folder keeps its trailing '/', as ProgramFoldersFor expects.
    return std::string(path.substr(0, slash + 1));
}

ProgramFolders LocateProgramFolders()
{
    const std::string running = RunningProgramFolder();
    if (running.empty()) {
        return {};
    }
    return ProgramFoldersFor(running);
}
