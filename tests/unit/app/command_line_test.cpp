/*
 * Checks how a caller id is read from a command line: the marker "/NVR" with two spaces must
 * appear, in that letter case, anywhere in the line, and the number after "/CallerID=" is then
 * parsed as a clamped integer.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

TEST(ParseCallerId, NeedsTheMarkerWithTwoSpaces)
{
    // Leading blanks are skipped, reading stops at the first non-digit, out-of-range numbers clamp
    // to INT_MAX or INT_MIN, and an empty number gives 0.
    const std::pair<const char*, int> cases[] = {
        {"/NVR  /CallerID=7", 7},
        {"/CallerID=7", 0},
        {"/NVR /CallerID=7", 0},
        {"/nvr  /CallerID=7", 0},
        {"/CallerID=7 /NVR  ", 7},
        {"/NVR  /Title=Main /CallerID=-12 /X=1", -12},
        {"/NVR  /CallerID=12abc", 12},
        {"/NVR  /CallerID= 5", 5},
        {"/NVR  /CallerID=99999999999", INT_MAX},
        {"/NVR  /CallerID=-99999999999", INT_MIN},
        {"/NVR  /CallerID=", 0},
        {"/NVR  ", 0},
        {"", 0},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(ParseCallerId(line), expected) << line;
    }
}

TEST(JoinCommandLine, RestoresTheCallersLine)
{
    // Arguments are joined with single spaces, so the empty third argument restores the marker's
    // second space; with argc 1 there is nothing to join.
    const char* const argv[] = {"/opt/tavrin/tavrin", "/NVR", "", "/CallerID=7", nullptr};
    EXPECT_EQ(JoinCommandLine(4, argv), "/NVR  /CallerID=7");
    EXPECT_EQ(ParseCallerId(JoinCommandLine(4, argv)), 7);
    const char* const single[] = {"tavrin", "/NVR  /CallerID=9", nullptr};
    EXPECT_EQ(ParseCallerId(JoinCommandLine(2, single)), 9);
    EXPECT_EQ(JoinCommandLine(1, argv), "");
}

TEST(CallerCommandLine, TakesTheMarkerInOneLineOrAsAnArgumentOfItsOwn)
{
    struct Case {
        std::vector<const char*> arguments;
        int callerId;
    };
    // Here "/NVR" as an argument of its own counts as the marker with no empty argument after it,
    // while "/NVRX", or a single space inside one argument, does not.
    const Case cases[] = {
        {{"tavrin", "/NVR", "/CallerID=7"}, 7},
        {{"tavrin", "/NVR  /CallerID=9"}, 9},
        {{"tavrin", "/NVR", "", "/CallerID=3"}, 3},
        {{"tavrin", "/CallerID=7", "/NVR"}, 7},
        {{"tavrin", "/CallerID=7"}, 0},
        {{"tavrin", "/NVRX", "/CallerID=7"}, 0},
        {{"tavrin", "/NVR /CallerID=7"}, 0},
        {{"tavrin"}, 0},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = c.arguments;
        argv.push_back(nullptr);
        const std::string line = CallerCommandLine(static_cast<int>(c.arguments.size()), argv.data());
        EXPECT_EQ(ParseCallerId(line), c.callerId) << line;
    }
}

}  // namespace
