// --version, the manual page and the bash completion made from a program's own CLI11 definitions:
// a small program with nested, hidden and late-added parts stands for the real ones.
#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/product_version.h"
#include "docs/program_docs.h"

namespace {

namespace fs = std::filesystem;

struct FixtureProgram {
    CLI::App app{"A program to try the documentation on."};
    std::string speed = "med";
    std::vector<std::string> interfaces;
    // The default is expected to show in the manual page as "(default: med)", because the --speed
    // option captures it.
    unsigned timeout = 5000;
    std::string secret, device, user, file;
    bool json = false;

    FixtureProgram()
    {
        // CLI11's require_subcommand(1) sets both the minimum and the maximum to one, so the
        // synopsis is expected to show COMMAND unbracketed.
        app.require_subcommand(1);
        ManualText text;
        text.summary = "try the documentation";
        // This entry is expected to become the page's FILES section, with the path in italics
        // followed by its text.
        text.files = {{"~/.local/share/quillusers/", "The data folder."}};
        // Before the sub-commands, as the programs do: the texts must still show them.
        AddProgramInformation(app, "fixture-cli", text);
        // The second line starts with a dot and the text holds a backslash;
        // TextCannotTurnIntoRoffRequests expects them escaped as \&. and \e, so neither is read as
        // a roff request or escape.
        CLI::App* scan = app.add_subcommand("scan", "Find the devices.\n.Not a request, and a back\\slash.");
        scan->add_flag("--json", json, "One line per device");
        scan->add_option("--speed", speed, "How long to listen")->capture_default_str();
        scan->add_option("--interface", interfaces, "Scan only from this interface (repeatable)");
        // The man page test matches only up to the opening parenthesis after this help text, so it
        // does not fix how the range check is worded.
        scan->add_option("--timeout", timeout, "Milliseconds to wait")->check(CLI::Range(1000u, 600000u));
        // In CLI11 an empty group hides the option; the page must not contain "secret", and
        // completion must not offer it.
        scan->add_option("--secret", secret, "Never shown")->group("");
        // An optional positional is expected to show as [file] in the scan synopsis.
        scan->add_option("file", file, "Where to write");
        CLI::App* onvif = app.add_subcommand("onvif", "Talk to a device's ONVIF service.");
        CLI::App* ports = onvif->add_subcommand("ports", "Print the ports.");
        // A required positional is expected to show unbracketed as device in the ports synopsis.
        ports->add_option("device", device, "HOST[:PORT] of the device service")->required();
        ports->add_option("--user", user, "ONVIF user name")->required();
        // This hidden subcommand must appear neither on the page nor in completion, where
        // "fixture-cli int" must offer nothing.
        app.add_subcommand("internal", "Only for the build")->group("");
    }

    // What the program prints and its exit status for one command line.
    std::pair<std::string, int> Run(std::vector<std::string> args)
    {
        // argv points into name and into the by-value args, so those strings must stay alive until
        // parse returns; both live to the end of Run.
        std::vector<char*> argv;
        // Because of the directories in front, a test expecting the bare program name would fail
        // if argv[0] were printed as given.
        std::string name = "/some/build/fixture-cli";
        argv.push_back(name.data());
        for (std::string& arg : args)
            argv.push_back(arg.data());
        // Captures stdout for the whole parse, since --version, --man-page and --bash-completion
        // print through app.exit rather than returning text.
        testing::internal::CaptureStdout();
        // The status stays -1 if parse returns normally; tests that expect 0 therefore require the
        // flag to end parsing with a CLI::ParseError that app.exit maps to 0.
        int status = -1;
        try {
            app.parse(static_cast<int>(argv.size()), argv.data());
        } catch (const CLI::ParseError& e) {
            status = app.exit(e);
        }
        return {testing::internal::GetCapturedStdout(), status};
    }
};

// Runs the command through popen and returns only its stdout; callers add 2>&1 when they need
// stderr as well.
std::string RunShell(const std::string& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    // Reads 4096-byte chunks until fread returns 0, appending only the bytes actually read.
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    // pclose returns the command's wait status, so a nonzero exit fails the test, but the output
    // is still returned for the assertions that follow.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

// Gives each test its own temporary folder and removes it afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the string's own buffer is passed and
        // then holds the created folder's name.
        std::string pattern = (fs::temp_directory_path() / "tavrin_docs_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // The trailing slash lets Write and the tests append a relative name directly.
        m_folder = pattern + "/";
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The error_code overload keeps TearDown from throwing if removal fails.
        fs::remove_all(m_folder, ignored);
    }
    std::string Write(const std::string& name, const std::string& text)
    {
        // The temporary stream is destroyed, and so flushed and closed, at the end of this
        // statement, before the path is returned and the file is read by another process.
        std::ofstream(m_folder + name, std::ios::binary) << text;
        return m_folder + name;
    }
    std::string m_folder;
};

TEST(ProgramVersion, IsTheProductVersion)
{
    FixtureProgram program;
    const auto [out, status] = program.Run({"--version"});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "fixture-cli " + std::string(kProductVersionText) + "\n");
}

TEST(ManPage, ShowsEveryVisibleCommandAndOptionAddedBeforeOrAfterIt)
{
    FixtureProgram program;
    const auto [page, status] = program.Run({"--man-page"});
    ASSERT_EQ(status, 0);

    // rfind with position 0 only matches at the start, so this checks that the page begins with
    // the .TH line; hyphens in roff text are written as \-.
    EXPECT_EQ(page.rfind(".TH \"FIXTURE\\-CLI\" \"1\" \"\" \"Tavrin " + std::string(kProductVersionText), 0), 0u)
        << page;
    for (const char* expected : {
             ".SH NAME\nfixture\\-cli \\- try the documentation\n",
             "\\fBfixture\\-cli\\fR [\\fIOPTIONS\\fR] \\fICOMMAND\\fR\n",
             ".SS \"fixture\\-cli scan\"\n\\fBfixture\\-cli scan\\fR [\\fIOPTIONS\\fR] [\\fIfile\\fR]\n",
             "\\fB\\-\\-speed\\fR \\fITEXT\\fR\nHow long to listen (default: med)\n",
             "\\fB\\-\\-timeout\\fR \\fIUINT\\fR\nMilliseconds to wait (",
             "\\fB\\-h\\fR, \\fB\\-\\-help\\fR\n",
             "\\fB\\-\\-version\\fR\n",
             ".SS \"fixture\\-cli onvif ports\"\n\\fBfixture\\-cli onvif ports\\fR [\\fIOPTIONS\\fR] \\fIdevice\\fR\n",
             "\\fB\\-\\-user\\fR \\fITEXT\\fR\nONVIF user name (required)\n",
             ".SH FILES\n.TP\n\\fI~/.local/share/quillusers/\\fR\nThe data folder.\n",
         }) {
        EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n--- in ---\n" << page;
    }
    // The names of the options that produce the documents must not be documented themselves, and
    // hidden items must not leak.
    for (const char* hidden : {"secret", "internal", "man\\-page", "bash\\-completion"}) {
        EXPECT_EQ(page.find(hidden), std::string::npos) << hidden;
    }
}

TEST(ManPage, TextCannotTurnIntoRoffRequests)
{
    FixtureProgram program;
    const std::string page = program.Run({"--man-page"}).first;
    EXPECT_NE(page.find("Find the devices.\n\\&.Not a request, and a back\\eslash.\n"), std::string::npos) << page;
}

TEST_F(ScratchFolder, ManPageRendersWithoutRoffWarnings)
{
    FixtureProgram program;
    const std::string path = Write("fixture-cli.1", program.Run({"--man-page"}).first);
    // With -ww groff enables all warnings and with -z it discards the formatted output, so
    // anything captured here is a warning or an error.
    const std::string warnings = RunShell("groff -man -Tutf8 -ww -z " + path + " 2>&1");
    EXPECT_EQ(warnings, "");
}

TEST_F(ScratchFolder, CompletionFollowsTheCommandsTyped)
{
    FixtureProgram program;
    const auto [script, status] = program.Run({"--bash-completion"});
    ASSERT_EQ(status, 0);
    const std::string scriptPath = Write("completion.bash", script);
    // The folder completed in holds just these two files.
    fs::create_directory(m_folder + "work");
    Write("work/onvif.txt", "");
    Write("work/device.txt", "");

    // Each case: the words typed, the last being the one completed; the offers, sorted.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"fixture-cli ''", "onvif scan"},
        {"fixture-cli --", "--help --version"},
        {"fixture-cli int", ""},
        {"fixture-cli scan --s", "--speed"},
        {"fixture-cli scan --speed on", "onvif.txt"},
        {"fixture-cli scan --speed onvif ''", "device.txt onvif.txt"},
        {"fixture-cli scan --json d", "device.txt"},
        {"fixture-cli onvif ''", "ports"},
        {"fixture-cli onvif ports --", "--help --user"},
        {"fixture-cli onvif ports --user onvif d", "device.txt"},
    };
    // cd into work makes file completion list the two files relative to it.
    std::string programText = "cd " + m_folder + "work && source " + scriptPath + "\n";
    for (const auto& [words, offers] : cases) {
        // COMP_CWORD points at the last word, the one being completed; the replies are sorted and
        // joined into one space-separated line.
        programText += "COMP_WORDS=(" + words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _fixture_cli; " +
                       "printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd ' '\n";
    }
    const std::string programPath = Write("cases.bash", programText);
    const std::string out = RunShell("bash " + programPath);

    std::vector<std::string> lines;
    size_t start = 0;
    // printf with no replies still prints one empty line, so every case, even one with no offers,
    // yields exactly one line to split here.
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    ASSERT_EQ(lines.size(), cases.size()) << out;
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(lines[i], cases[i].second) << cases[i].first;
    }
}

}  // namespace
