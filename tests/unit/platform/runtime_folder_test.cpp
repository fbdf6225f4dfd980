#include "platform/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/runtime_folder_fixture.h"

namespace {

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

using PrivateRuntimeFolderTest = RuntimeFolderTest;

TEST_F(PrivateRuntimeFolderTest, MissingFolderIsMadePrivateWhateverTheUmask)
{
    const std::string folder = m_root + "/made";
    setenv("TAVRIN_RUNTIME_DIR", folder.c_str(), 1);
    const mode_t previous = umask(0077 | 0700);
    const std::string got = PrivateRuntimeFolder();
    umask(previous);
    EXPECT_EQ(got, folder + "/");
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(PrivateRuntimeFolder(), folder + "/");
}

TEST_F(PrivateRuntimeFolderTest, FolderThatOthersCouldReachOrReplaceIsRefused)
{
    const std::string open = m_root + "/open";
    ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(chmod(open.c_str(), 0755), 0);
    const std::string target = m_root + "/target";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    const std::string link = m_root + "/link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const std::string file = m_root + "/file";
    std::ofstream(file) << "x";
    ASSERT_EQ(chmod(file.c_str(), 0700), 0);

    for (const std::string& path : {open, link, link + "/", file}) {
        setenv("TAVRIN_RUNTIME_DIR", path.c_str(), 1);
        EXPECT_EQ(PrivateRuntimeFolder(), "") << path;
    }
    EXPECT_EQ(ModeOf(open), 0755u);
    // Refused rather than replaced by the session's real folder.
    setenv("TAVRIN_RUNTIME_DIR", "relative/folder", 1);
    EXPECT_EQ(PrivateRuntimeFolder(), "");
}

TEST_F(PrivateRuntimeFolderTest, XdgRuntimeFolderGetsOurSubfolderOnlyWhenItIsOurs)
{
    unsetenv("TAVRIN_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", m_root.c_str(), 1);
    EXPECT_EQ(PrivateRuntimeFolder(), m_root + "/tavrin/");
    EXPECT_EQ(ModeOf(m_root + "/tavrin"), 0700u);

    // Writable by others: someone could swap our subfolder, so the fallback folder is used.
    ASSERT_EQ(chmod(m_root.c_str(), 0777), 0);
    const std::string fallback = "/tmp/tavrin-" + std::to_string(geteuid());
    struct stat info {};
    const bool fallbackExisted = lstat(fallback.c_str(), &info) == 0;
    const std::string got = PrivateRuntimeFolder();
    EXPECT_TRUE(got == fallback + "/" || got.empty()) << got;
    if (!fallbackExisted) {
        rmdir(fallback.c_str());
    }
}

}  // namespace
