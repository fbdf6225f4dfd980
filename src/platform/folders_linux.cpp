/*
 * Works out the per-user data folder from environment variables, falling back to the home folder,
 * and takes the program folder from the locator in program_folder. EnvironmentPath filters each
 * variable, and WithTrailingSlash puts a '/' on every result. Nothing is cached, so each call
 * reads the environment again.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/program_folder.h"

namespace {

constexpr std::string_view kDataSubfolder = "quillusers/";
constexpr std::string_view kBootSubfolder = "FERRO38/";

std::string WithTrailingSlash(std::string path)
{
    // An empty path becomes "/", so with no usable home DataFolder gives
    // "/.local/share/quillusers/".
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

// An unset, empty or over-long variable counts as absent.
std::string EnvironmentPath(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return {};
    }
    const std::string_view text(value);
    if (text.empty() || text.size() > kMaxFolderPathBytes) {
        return {};
    }
    return std::string(text);
}

std::string HomeFolder()
{
    std::string home = EnvironmentPath("HOME");
    if (!home.empty()) {
        return home;
    }
    // Used when HOME is unset, empty or too long. The reentrant lookup writes the entry's strings
    // into the local 4096-byte buffer; if the lookup fails or finds no entry, the result is empty.
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, 4096> buffer{};
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return std::string(found->pw_dir);
    }
    return {};
}

}  // namespace

std::string DataFolder()
{
    const std::string overridden = EnvironmentPath("TAVRIN_DATA_DIR");
    if (!overridden.empty()) {
        return WithTrailingSlash(overridden);
    }
    // The XDG rules say a relative XDG_DATA_HOME is invalid and must be ignored.
    const std::string xdg = EnvironmentPath("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') {
        // For example, XDG_DATA_HOME=/srv/d gives "/srv/d/quillusers/".
        return WithTrailingSlash(xdg) + std::string(kDataSubfolder);
    }
    return WithTrailingSlash(HomeFolder()) + ".local/share/" + std::string(kDataSubfolder);
}

std::string BootFolder()
{
    return DataFolder() + std::string(kBootSubfolder);
}

std::string ProgramFolder()
{
    return LocateProgramFolders().files;
}
