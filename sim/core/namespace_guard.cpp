/*
 * Finds the name of the lab network namespace this process runs in by comparing the device and
 * inode numbers of /proc/self/ns/net with those of process 1 and of the prefixed entries under
 * /run/netns. It returns an empty name whenever a stat fails, the process shares process 1's
 * namespace, the directory cannot be opened or no prefixed entry matches.
 */
#include "sim/core/namespace_guard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace {

constexpr const char* kNamedNamespaces = "/run/netns";

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string CurrentLabNamespace()
{
    struct stat self {};
    struct stat init {};
    if (stat("/proc/self/ns/net", &self) != 0)
        return {};
    // Process 1's namespace is the machine's own network, whatever it may be called.
    if (stat("/proc/1/ns/net", &init) == 0 && SameFile(self, init))
        return {};
    DIR* dir = opendir(kNamedNamespaces);
    if (dir == nullptr)
        return {};
    std::string found;
    const size_t prefixLength = std::strlen(kLabNamespacePrefix);
    while (const dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, kLabNamespacePrefix, prefixLength) != 0)
            continue;
        struct stat named {};
        const std::string path = std::string(kNamedNamespaces) + "/" + entry->d_name;
        if (stat(path.c_str(), &named) == 0 && SameFile(self, named)) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}
