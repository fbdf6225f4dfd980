#pragma once
// One running program per name, as a named mutex gives elsewhere: an exclusive lock on a file,
// which the system lets go of when the process ends, however it ends.

#include <string>

enum class InstanceLockStatus { Acquired, HeldByOther, Failed };

class InstanceLock {
public:
    explicit InstanceLock(std::string path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Never waits. Failed: the path is empty, or the file cannot be opened as a regular file.
    // Acquiring a lock this object already holds reports Acquired again.
    InstanceLockStatus Acquire();
    // The lock file stays: removing it would let a new starter lock a fresh file while an
    // older one still holds the removed one.
    void Release();
    bool held() const { return m_fd >= 0; }

private:
    std::string m_path;
    int m_fd = -1;
};
