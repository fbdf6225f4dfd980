#include "platform/file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Attempts at finding an unused temporary name before a write gives up.
constexpr int kTemporaryNameAttempts = 16;
// The XDG base directory rules make missing data folders readable by their owner only; the
// settings and logs in them name the devices of a site.
constexpr mode_t kPrivateFolderMode = 0700;
// New files are the user's alone: the settings hold device passwords, the logs a site's devices.
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kGroupAndOtherBits = 0077;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    // Closes now so that the caller sees a failed close, which can carry a deferred write error.
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is only durable once the folder entry itself reaches the disk; a failure here
// does not undo the replacement that already happened.
void SyncFolder(const std::string& folder)
{
    const FileDescriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0) {
        fsync(fd.Get());
    }
}

int CreateTemporaryBeside(const std::string& path, std::string& temporaryPath)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporaryPath = path + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        const int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// A file that is replaced keeps its permission bits, never its set-user-id, set-group-id or
// sticky bits; the mode is that of the entry itself (lstat), so a link pointing elsewhere lends
// it nothing and the new file stays private.
bool WriteTemporary(FileDescriptor& fd, const std::string& path, std::string_view bytes)
{
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        fchmod(fd.Get(), existing.st_mode & kPermissionBits) != 0) {
        return false;
    }
    return WriteAll(fd.Get(), bytes) && fsync(fd.Get()) == 0 && fd.Close();
}

}  // namespace

FileReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, std::string& out)
{
    out.clear();
    const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return errno == ENOENT || errno == ENOTDIR ? FileReadStatus::Missing : FileReadStatus::Failed;
    }
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return FileReadStatus::Failed;
    }
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        return FileReadStatus::TooLarge;
    }
    // The size can change while reading; never take more than maxBytes whatever it says.
    out.resize(maxBytes + 1);
    size_t total = 0;
    while (total < out.size()) {
        const ssize_t got = read(fd.Get(), out.data() + total, out.size() - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            out.clear();
            return FileReadStatus::Failed;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<size_t>(got);
    }
    if (total > maxBytes) {
        out.clear();
        return FileReadStatus::TooLarge;
    }
    out.resize(total);
    return FileReadStatus::Ok;
}

bool FileExists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CreateFolderChain(const std::string& path)
{
    // Folder by folder, since create_directories gives every new folder the umask's wide mode.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        mkdir(path.substr(0, slash).c_str(), kPrivateFolderMode);
    }
    mkdir(path.c_str(), kPrivateFolderMode);
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes)
{
    std::string temporaryPath;
    FileDescriptor fd(CreateTemporaryBeside(path, temporaryPath));
    if (fd.Get() < 0) {
        return false;
    }
    if (!WriteTemporary(fd, path, bytes) || std::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        unlink(temporaryPath.c_str());
        return false;
    }
    SyncFolder(FolderOf(path));
    return true;
}

OwnerOnlyResult MakeOwnerOnly(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? OwnerOnlyResult::kMissing : OwnerOnlyResult::kFailed;
    }
    const bool folder = S_ISDIR(info.st_mode);
    if (!folder && !S_ISREG(info.st_mode)) {
        return OwnerOnlyResult::kFailed;
    }
    if ((info.st_mode & kGroupAndOtherBits) == 0) {
        return OwnerOnlyResult::kAlreadyPrivate;
    }
    const mode_t mode = folder ? kPrivateFolderMode : kPrivateFileMode;
    return chmod(path.c_str(), mode) == 0 ? OwnerOnlyResult::kTightened : OwnerOnlyResult::kFailed;
}

bool WriteToFile(const std::string& path, std::string_view bytes, FileWriteMode mode)
{
    const int how = mode == FileWriteMode::kAppend ? O_APPEND : O_TRUNC;
    FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | how, kPrivateFileMode));
    return fd.Get() >= 0 && WriteAll(fd.Get(), bytes) && fd.Close();
}
