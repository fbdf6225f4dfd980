#include "platform/file_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class FileStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavrin_files_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern + "/";
        // The usual umask, which on its own would leave new files readable by everyone.
        m_umask = umask(022);
    }
    void TearDown() override
    {
        umask(m_umask);
        std::filesystem::remove_all(m_root);
    }

    static mode_t ModeOf(const std::string& path)
    {
        struct stat info {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        return info.st_mode;
    }

    std::string m_root;
    mode_t m_umask = 0;
};

// The settings hold device passwords and the logs a site's devices: what the program creates
// is the user's alone, whatever the umask.
TEST_F(FileStoreTest, NewFilesArePrivate)
{
    ASSERT_TRUE(ReplaceFileAtomically(m_root + "softinfo.irt", "[Init]\r\n"));
    EXPECT_EQ(ModeOf(m_root + "softinfo.irt") & 07777, 0600u);
    ASSERT_TRUE(WriteToFile(m_root + "tavrin_u.txt", "line\n", FileWriteMode::kTruncate));
    ASSERT_TRUE(WriteToFile(m_root + "tavrin_u.txt", "more\n", FileWriteMode::kAppend));
    EXPECT_EQ(ModeOf(m_root + "tavrin_u.txt") & 07777, 0600u);
    std::string text;
    ASSERT_EQ(ReadWholeFile(m_root + "tavrin_u.txt", 100, text), FileReadStatus::Ok);
    EXPECT_EQ(text, "line\nmore\n");
    ASSERT_TRUE(WriteToFile(m_root + "tavrin_u.txt", "", FileWriteMode::kTruncate));
    ASSERT_EQ(ReadWholeFile(m_root + "tavrin_u.txt", 100, text), FileReadStatus::Ok);
    EXPECT_EQ(text, "");
}

// A replaced file keeps the mode its owner gave it, but never set-id or sticky bits, and an
// entry that is a link lends the new file nothing.
TEST_F(FileStoreTest, AReplacedFileKeepsItsPermissionsOnly)
{
    struct Case {
        const char* name;
        mode_t before;
        mode_t after;
    };
    const Case cases[] = {
        {"group may read", 0640, 0640},
        {"set-user-id", 04755, 0755},
        {"set-group-id and sticky", 03770, 0770},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_root + "file";
        std::ofstream(path) << "old";
        ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        ASSERT_TRUE(ReplaceFileAtomically(path, "new"));
        EXPECT_EQ(ModeOf(path) & 07777, c.after);
        std::remove(path.c_str());
    }

    const std::string target = m_root + "elsewhere";
    std::ofstream(target) << "shared";
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    const std::string link = m_root + "linked";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(ReplaceFileAtomically(link, "new"));
    EXPECT_TRUE(S_ISREG(ModeOf(link)));
    EXPECT_EQ(ModeOf(link) & 07777, 0600u);
}

// Only group and other bits go; a link is refused rather than followed to a file that may not
// be ours to change.
TEST_F(FileStoreTest, MakeOwnerOnlyTakesAwayGroupAndOtherAccess)
{
    const std::string folder = m_root + "data";
    const std::string file = m_root + "softinfo.irt";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(file) << "[Init]";
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    const std::string link = m_root + "linked";
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);

    EXPECT_EQ(MakeOwnerOnly(link), OwnerOnlyResult::kFailed);
    EXPECT_EQ(ModeOf(file) & 07777, 0644u);
    EXPECT_EQ(MakeOwnerOnly(folder), OwnerOnlyResult::kTightened);
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
    EXPECT_EQ(MakeOwnerOnly(file), OwnerOnlyResult::kTightened);
    EXPECT_EQ(ModeOf(file) & 07777, 0600u);
    EXPECT_EQ(MakeOwnerOnly(file), OwnerOnlyResult::kAlreadyPrivate);
    EXPECT_EQ(MakeOwnerOnly(m_root + "none"), OwnerOnlyResult::kMissing);
}

}  // namespace
