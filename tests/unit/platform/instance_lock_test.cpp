/*
 * Checks the single-instance lock: one holder per path at a time, a repeated Acquire by the holder
 * succeeds, Release or the holder's exit frees it, the lock file is left readable by its owner
 * alone, and a symlinked or empty path fails. The lock files lie in RuntimeFolderTest's m_folder,
 * which InstanceLockPath is expected to use.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/window_file_names.h"
#include "support/runtime_folder_fixture.h"

namespace {

using InstanceLockTest = RuntimeFolderTest;

TEST_F(InstanceLockTest, OneHolderPerTitleUntilItLetsGo)
{
    const std::string path = InstanceLockPath(u"Tavrin");
    ASSERT_EQ(path, m_folder + "Tavrin.lock");
    InstanceLock first(path);
    InstanceLock second(path);
    EXPECT_EQ(first.Acquire(), InstanceLockStatus::Acquired);
    EXPECT_EQ(first.Acquire(), InstanceLockStatus::Acquired);
    // A second object on the same path in the same process is refused, so holding is per object,
    // not per process.
    EXPECT_EQ(second.Acquire(), InstanceLockStatus::HeldByOther);
    EXPECT_EQ(InstanceLock(InstanceLockPath(u"Tavrin 2")).Acquire(), InstanceLockStatus::Acquired);

    first.Release();
    // After Release the file stays, and the new holder sees it at mode 0600.
    EXPECT_EQ(second.Acquire(), InstanceLockStatus::Acquired);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(InstanceLockTest, LockOfAProcessThatEndedWithoutReleasingIsFree)
{
    const std::string path = InstanceLockPath(u"Tavrin");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Held when the child ends: its exit alone must free it.
        auto* lock = new InstanceLock(path);
        _exit(lock->Acquire() == InstanceLockStatus::Acquired ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(InstanceLock(path).Acquire(), InstanceLockStatus::Acquired);
}

TEST_F(InstanceLockTest, NoLockThroughALinkOrWithoutAPath)
{
    const std::string target = m_folder + "elsewhere";
    const std::string path = InstanceLockPath(u"Tavrin");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    EXPECT_EQ(InstanceLock(path).Acquire(), InstanceLockStatus::Failed);
    // The link's target must not be created by the failed attempt.
    EXPECT_NE(access(target.c_str(), F_OK), 0);
    EXPECT_EQ(InstanceLock("").Acquire(), InstanceLockStatus::Failed);
}

}  // namespace
