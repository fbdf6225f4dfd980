/*
 * Implements the instance lock with flock on a descriptor kept in m_fd. The open descriptor is the
 * lock, so closing it in Release or the destructor frees it, and a negative m_fd means nothing is
 * held.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

constexpr mode_t kLockFileMode = 0600;

bool IsRegularFile(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

InstanceLock::InstanceLock(std::string path) : m_path(std::move(path))
{
}

InstanceLock::~InstanceLock()
{
    Release();
}

InstanceLockStatus InstanceLock::Acquire()
{
    if (m_fd >= 0) {
        return InstanceLockStatus::Acquired;
    }
    if (m_path.empty()) {
        return InstanceLockStatus::Failed;
    }
    // O_NOFOLLOW refuses a symbolic link at the path, and O_CLOEXEC keeps programs started through
    // exec from inheriting the lock. The 0600 mode applies only when the file is created.
    const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLockFileMode);
    if (fd < 0) {
        return InstanceLockStatus::Failed;
    }
    if (!IsRegularFile(fd)) {
        close(fd);
        return InstanceLockStatus::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close, which may overwrite it.
        const bool heldByOther = errno == EWOULDBLOCK;
        close(fd);
        return heldByOther ? InstanceLockStatus::HeldByOther : InstanceLockStatus::Failed;
    }
    m_fd = fd;
    return InstanceLockStatus::Acquired;
}

void InstanceLock::Release()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}
