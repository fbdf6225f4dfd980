// Where the programs find their program folder, installed or in a build tree.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/install_layout.h"
#include "platform/program_folder.h"

namespace {

namespace fs = std::filesystem;

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tavrin_program_folder_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern + "/";
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    std::string MakeFolder(const std::string& relative)
    {
        fs::create_directories(m_root + relative);
        return m_root + relative;
    }

    std::string m_root;
};

// Install-relative folder names with a trailing slash, joined onto the prefixes in the table
// below.
const std::string kPrograms = std::string(kInstallProgramDir) + "/";
const std::string kFiles = std::string(kInstallFilesDir) + "/";

TEST_F(ProgramFolderTest, InstalledOrBuildTreeByWhereTheProgramLies)
{
    const std::string bin = std::string(kInstallBinDir) + "/";
    // Folders below the scratch root: where the program lies, a folder made beside it (or none),
    // and the two halves expected.
    struct Case {
        // running is where the program lies, extra a folder made beside it or empty for none, and
        // programs and files the expected results relative to m_root.
        std::string name, running, extra, programs, files;
    };
    // A program counts as installed only when the folder holding it is the layout's bin or program
    // folder by its whole name and the files folder exists where the layout puts it; otherwise
    // both halves fall back to the running folder. Example: "x/mybin/" with "x/files" present
    // still gives "x/mybin/" twice, and a build tree's sibling files folder is not used.
    const Case table[] = {
        {"installed program in bin", "usr/" + bin, "usr/" + kFiles, "usr/" + kPrograms, "usr/" + kFiles},
        {"installed morvel in the program folder", "opt/t/" + kPrograms, "opt/t/" + kFiles, "opt/t/" + kPrograms,
         "opt/t/" + kFiles},
        {"a bin folder without the files is a copy", "home/" + bin, "", "home/" + bin, "home/" + bin},
        {"build tree", "build/default/src/cli/", "build/default/src/" + kFiles, "build/default/src/cli/",
         "build/default/src/cli/"},
        {"a folder that only ends in bin", "x/my" + bin, "x/" + kFiles, "x/my" + bin, "x/my" + bin},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        // All cases share one m_root; their prefixes differ, so no case sees another's folders.
        const std::string running = MakeFolder(c.running);
        if (!c.extra.empty())
            MakeFolder(c.extra);
        const ProgramFolders found = ProgramFoldersFor(running);
        EXPECT_EQ(found.programs, m_root + c.programs);
        EXPECT_EQ(found.files, m_root + c.files);
    }
}

TEST_F(ProgramFolderTest, TheFilesFolderMustBeAFolder)
{
    const std::string running = MakeFolder("usr/" + std::string(kInstallBinDir) + "/");
    // Makes only the parent of the files path, then puts a plain file where the files folder would
    // be.
    MakeFolder("usr/" + fs::path(kInstallFilesDir).parent_path().string());
    std::ofstream(m_root + "usr/" + std::string(kInstallFilesDir)) << "not a folder";

    const ProgramFolders found = ProgramFoldersFor(running);
    // A plain file in that spot is not taken as the files folder, so both halves stay the running
    // folder.
    EXPECT_EQ(found.programs, running);
    EXPECT_EQ(found.files, running);
}

TEST_F(ProgramFolderTest, AFolderWithoutItsSlashIsTheSameFolder)
{
    MakeFolder("usr/" + kFiles);
    // The running folder is given without its trailing slash, yet must still resolve as the
    // installed bin folder.
    const std::string running = MakeFolder("usr/" + std::string(kInstallBinDir));

    EXPECT_EQ(ProgramFoldersFor(running).files, m_root + "usr/" + kFiles);
}

TEST(RunningProgramFolder, IsTheFolderOfThisTestProgram)
{
    const std::string folder = RunningProgramFolder();
    ASSERT_FALSE(folder.empty());
    // The result ends in a slash, so a file name can be appended to it directly.
    EXPECT_EQ(folder.back(), '/');
    // The test binary is expected to be named platform_unit_tests.
    EXPECT_TRUE(fs::exists(folder + "platform_unit_tests"));
}

}  // namespace
