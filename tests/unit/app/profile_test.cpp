/*
 * Tests the profile reader and writer for INI files: the number parsers, string and integer reads
 * with their defaults, and writes that must leave either the old or the new file whole. The
 * ProfileTest fixture gives each test a test.ini path in a fresh data folder and lists the regular
 * files left in it, which shows whether a temporary file survived. Two tests fork a child so that
 * a write fails or is killed part way, and then check the file from the parent.
 */
#include "app/profile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "app/ini_document.h"
#include "support/data_folder_fixture.h"

namespace {

TEST(ParseLeadingDecimal, ReadsLikeTheProfileReader)
{
    // Leading spaces are skipped, parsing stops at the first non-digit, and text with no digits
    // gives 0.
    const std::pair<const char*, int32_t> cases[] = {
        {"42", 42},
        {"  7x", 7},
        {"-1", -1},
        {"+5", 5},
        {"", 0},
        {"abc", 0},
        {"4294967295", -1} /* wraps like the system reader */,
        {"-", 0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseLeadingDecimal(text), expected) << text;
    }
}

TEST(ParseLenientHex, StopsAtTheFirstForeignCharacter)
{
    // Digits without a prefix are read as hex, so 200 gives 0x200, and a foreign first character
    // gives 0.
    const std::pair<const char*, uint32_t> cases[] = {
        {"0x200", 0x200}, {"2G", 2}, {"", 0}, {"ff", 0xFF}, {"1X2", 2}, {"200", 0x200}, {"G1", 0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseLenientHex(text), expected) << text;
    }
    // The output has upper-case digits and no prefix.
    EXPECT_EQ(FormatUpperHex(0xABC), "ABC");
}

class ProfileTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        CreateDataFolder();
        // A file directly inside the data folder, which need not exist yet.
        m_path = m_dataFolder + "test.ini";
    }

    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dataFolder)) {
            // Only regular files are listed, so subfolders do not affect the comparisons.
            if (entry.is_regular_file()) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    std::string m_path;
};

TEST_F(ProfileTest, StringReadsGiveDefaultOrValueCutToTheBuffer)
{
    WriteFile(m_path, "[A]\nk=abcdef\nempty=\n");
    // Section and key match without regard to case.
    EXPECT_EQ(ReadProfileString(m_path, "a", "K", kMissingValue, 128), "abcdef");
    // Size 4 keeps three characters plus room for the terminator.
    EXPECT_EQ(ReadProfileString(m_path, "A", "k", kMissingValue, 4), "abc");
    // A missing key returns the given default, which IsMissingValue recognises.
    EXPECT_TRUE(IsMissingValue(ReadProfileString(m_path, "A", "other", kMissingValue, 128)));
    // An empty value is present and differs from a missing one.
    EXPECT_EQ(ReadProfileString(m_path, "A", "empty", kMissingValue, 128), "");
    // A file that does not exist reads like a missing key.
    EXPECT_TRUE(IsMissingValue(ReadProfileString(m_dataFolder + "none.ini", "A", "k", kMissingValue, 128)));
}

TEST_F(ProfileTest, IntReadsTakeTheDefaultForMissingAndEmptyValues)
{
    WriteFile(m_path, "[A]\nn=12\nempty=\nword=abc\n");
    EXPECT_EQ(ReadProfileInt(m_path, "A", "n", 5), 12);
    // An empty value takes the default here, unlike the string read.
    EXPECT_EQ(ReadProfileInt(m_path, "A", "empty", 5), 5);
    EXPECT_EQ(ReadProfileInt(m_path, "A", "missing", 5), 5);
    // A non-numeric value counts as present, so it parses to 0 instead of taking the default.
    EXPECT_EQ(ReadProfileInt(m_path, "A", "word", 5), 0);
}

TEST_F(ProfileTest, WriteCreatesTheFileAndLeavesNoTemporaryBehind)
{
    // The file did not exist, so the write creates it with the section and key.
    ASSERT_TRUE(WriteProfileInt(m_path, "Init", "Language", 14));
    EXPECT_EQ(ReadFile(m_path), "[Init]\nLanguage=14\n");
    // Only test.ini remains, so no temporary file is left behind.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"test.ini"});
}

TEST_F(ProfileTest, WriteIntoMissingFolderReportsFailure)
{
    // A write does not create missing folders.
    EXPECT_FALSE(WriteProfileString(m_dataFolder + "absent/test.ini", "A", "k", "v"));
    EXPECT_FALSE(std::filesystem::exists(m_dataFolder + "absent"));
}

TEST_F(ProfileTest, OversizedFileReadsAsEmptyAndIsNeverRewritten)
{
    // The header plus kMaxIniFileBytes filler characters exceeds the limit.
    const std::string huge = "[A]\nk=1\n" + std::string(kMaxIniFileBytes, ';');
    WriteFile(m_path, huge);
    // A file over the limit reads as empty, so the default 9 comes back.
    EXPECT_EQ(ReadProfileInt(m_path, "A", "k", 9), 9);
    EXPECT_FALSE(WriteProfileString(m_path, "A", "k", "2"));
    // The refused write left the file at its old size.
    EXPECT_EQ(ReadFile(m_path).size(), huge.size());
}

TEST_F(ProfileTest, WriteKeepsTheFilesMode)
{
    WriteFile(m_path, "[A]\nk=1\n");
    // Sets mode 0600 before the write, which must then keep it.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(WriteProfileString(m_path, "A", "k", "2"));
    EXPECT_EQ(std::filesystem::status(m_path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A write that fails half-way (here: the file size limit hits while the new file is written)
// must report failure and leave the old file exactly as it was.
TEST_F(ProfileTest, WriteFailingMidwayReportsFailureAndKeepsTheOldFile)
{
    const std::string before = "[Keep]\nk=old\n";
    WriteFile(m_path, before);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignoring SIGXFSZ makes an over-limit write fail with an error instead of killing the
        // child.
        signal(SIGXFSZ, SIG_IGN);
        // A 4096-byte limit is far below the 100000-byte value, so the write fails part way.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = WriteProfileString(m_path, "Big", "Payload", std::string(100000, 'x'));
        // _exit skips the test framework's cleanup in the child, and the exit status carries the
        // result.
        _exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the failed write was reported as done";
    EXPECT_EQ(ReadFile(m_path), before);
    // No leftover temporary file either.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"test.ini"});
}

// Kills a process that keeps rewriting the file at random moments; every time, the file must
// read back whole: the untouched key present and the payload exactly one of the two versions.
TEST_F(ProfileTest, KilledWriterNeverLeavesADamagedFile)
{
    // Two payloads that differ in size and letter, so a cut or mixed file can be detected.
    const std::string first(300000, 'a');
    const std::string second(250000, 'b');
    WriteFile(m_path, "; keep me\n[Keep]\nk=old\n[Big]\nPayload=" + first + "\n");
    // The fixed seed makes the kill times repeat from run to run.
    std::mt19937 rng(12345);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child keeps writing until it is killed, switching payloads each time.
            for (unsigned i = 0;; ++i) {
                WriteProfileString(m_path, "Big", "Payload", i % 2 == 0 ? second : first);
            }
        }
        // The kill comes after up to 40 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        // Parsing must still find the untouched key and a whole payload.
        const IniDocument document = IniDocument::Parse(ReadFile(m_path));
        ASSERT_EQ(document.Find("Keep", "k").value_or(""), "old") << "round " << round;
        const std::string payload(document.Find("Big", "Payload").value_or(""));
        ASSERT_TRUE(payload == first || payload == second) << "round " << round << ", payload size " << payload.size();
        // The leading comment line survives every rewrite.
        EXPECT_TRUE(ReadFile(m_path).starts_with("; keep me\n"));
    }
}

}  // namespace
