// The data folder and its parents are made private on a first run; folders a user already has
// keep their mode.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_store.h"

namespace {

namespace fs = std::filesystem;

class FolderChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tavrin_folder_chain_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // The widest umask a user may have: the mode must come from the program, not from it.
        m_umask = umask(0);
    }

    void TearDown() override
    {
        umask(m_umask);
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    static mode_t ModeOf(const std::string& path)
    {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    std::string m_root;
    mode_t m_umask = 0;
};

TEST_F(FolderChainTest, EveryMissingFolderIsMadeForItsOwnerOnly)
{
    const std::string home = m_root + "/home/.local/share";
    ASSERT_TRUE(CreateFolderChain(home + "/quillusers/"));

    for (const std::string& folder : {m_root + "/home", m_root + "/home/.local", home, home + "/quillusers"}) {
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;
    }
}

TEST_F(FolderChainTest, FoldersThatExistKeepTheirMode)
{
    const std::string shared = m_root + "/shared";
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);

    ASSERT_TRUE(CreateFolderChain(shared + "/quillusers"));
    EXPECT_EQ(ModeOf(shared), 0755u);
    EXPECT_EQ(ModeOf(shared + "/quillusers"), 0700u);
    EXPECT_TRUE(CreateFolderChain(shared + "/quillusers/"));
}

TEST_F(FolderChainTest, AFileInTheWayIsAFailure)
{
    std::ofstream(m_root + "/file") << "x";
    EXPECT_FALSE(CreateFolderChain(m_root + "/file/quillusers/"));
}

}  // namespace
