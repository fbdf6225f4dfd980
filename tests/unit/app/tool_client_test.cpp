// Reaching the tool: found, started and looked for 50 times 20 ms apart, or given up.
#include <gtest/gtest.h>

#include "app/tool_client.h"
#include "app/window_message_codes.h"
#include "support/test_clocks.h"

namespace {

// A ToolLink whose answers come from its public fields and which records every call, so a test
// sets the scene first and inspects the traffic afterwards.
class ScriptedLink final : public ToolLink {
public:
    bool installed = true;
    bool startWorks = true;
    // The window shows up at this look after a start (0: it is there from the first look).
    int appearsAtLook = 0;
    bool started = false;
    int looks = 0;
    std::u16string startedWith;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sent;
    std::u16string sender;
    FakeClock fakeClock;

    bool ToolProgramExists() override { return installed; }
    bool ToolWindowExists() override
    {
        // Every look is counted, and StartTool resets the count, so appearsAtLook counts the looks
        // after a start.
        ++looks;
        // With appearsAtLook 0 the window is always there; otherwise it appears only after a
        // successful start and that many looks.
        return appearsAtLook == 0 || (started && looks >= appearsAtLook);
    }
    bool StartTool(const std::u16string& callerTitle) override
    {
        started = startWorks;
        startedWith = callerTitle;
        looks = 0;
        return startWorks;
    }
    bool SendToTool(uint32_t code, std::span<const uint8_t> payload, const std::u16string& senderTitle) override
    {
        // Copies the payload, since the span need not outlive the call.
        sent.emplace_back(code, std::vector<uint8_t>(payload.begin(), payload.end()));
        sender = senderTitle;
        return true;
    }
    // Waits run on the fake clock, so the time waited can be checked without sleeping.
    Clock& clock() override { return fakeClock; }
    int32_t StartedToolPid() override { return startedPid; }
    std::optional<int32_t> ToolWindowPid() override { return windowPid; }
    // By default there is no started process id and no window owner.
    int32_t startedPid = 0;
    std::optional<int32_t> windowPid;
};

TEST(ToolClient, ReachesTheToolOrSaysWhyNot)
{
    struct Case {
        const char* name;
        bool installed;
        bool startWorks;
        int appearsAtLook;  // -1: never
        ToolReach reach;
        int64_t waitedMs;
    };
    // The time waited is one interval per look after a start; a tool that is already there, not
    // installed or unable to start costs no wait, and 1000 looks lie beyond kToolLookTries.
    const Case cases[] = {
        {"already running", true, true, 0, ToolReach::Running, 0},
        {"appears at the third look", true, true, 3, ToolReach::Running, 3 * kToolLookIntervalMs},
        {"appears at the last look", true, true, kToolLookTries, ToolReach::Running,
         kToolLookTries * kToolLookIntervalMs},
        {"never appears", true, true, 1000, ToolReach::NotFound, kToolLookTries * kToolLookIntervalMs},
        {"not installed", false, true, 1000, ToolReach::NotInstalled, 0},
        {"cannot start", true, false, 1000, ToolReach::StartFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink link;
        link.installed = c.installed;
        link.startWorks = c.startWorks;
        link.appearsAtLook = c.appearsAtLook;
        // The first title goes to StartTool and the second is the sender name on jobs.
        ToolClient client(link, u"Batch IP Setting", u"Tavrin");
        EXPECT_EQ(client.Reach(), c.reach);
        EXPECT_EQ(link.fakeClock.NowMs(), c.waitedMs);
        // Every installed case that needed a start passes the first title to StartTool, including
        // one whose start fails.
        if (c.appearsAtLook != 0 && c.installed) {
            EXPECT_EQ(link.startedWith, u"Batch IP Setting");
        }
    }
}

TEST(ToolClient, SendsJobsInTheMainWindowsNameAndClosesOnlyAToolThatIsThere)
{
    ScriptedLink link;
    ToolClient client(link, u"Batch IP Setting", u"Tavrin");
    ToolJob job;
    job.deviceAddress = {10, 77, 0, 2};
    // The window is there from the first look, so the job goes straight out.
    ASSERT_TRUE(client.SendJob(TOOL_SET_NETWORK, job));
    // SendJob refuses TOOL_SEARCH, while StartSearch sends it with an empty payload.
    EXPECT_FALSE(client.SendJob(TOOL_SEARCH, job));
    ASSERT_TRUE(client.StartSearch());
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(link.sent[0].first, TOOL_SET_NETWORK);
    // The sent bytes decode back to the job's device address.
    EXPECT_EQ(DecodeToolJob(link.sent[0].second)->deviceAddress, job.deviceAddress);
    EXPECT_EQ(link.sent[1].first, TOOL_SEARCH);
    EXPECT_TRUE(link.sent[1].second.empty());
    EXPECT_EQ(link.sender, u"Tavrin");

    // Close sends the close message while the window exists.
    client.Close();
    EXPECT_EQ(link.sent.back().first, kCloseWindowMessage);
    // The tool was never started, so the window is now gone and Close sends nothing.
    link.appearsAtLook = 1000;
    const size_t before = link.sent.size();
    client.Close();
    EXPECT_EQ(link.sent.size(), before);
}

// Results are taken only from the process that holds the tool's window once it is reached,
// and a window someone else holds is no tool we started.
TEST(ToolClient, KnowsTheToolProcessItReached)
{
    struct Case {
        const char* name;
        int appearsAtLook;
        int32_t startedPid;
        int32_t windowPid;
        ToolReach reach;
    };
    // A started tool counts only when its window belongs to the process that was started; an
    // already running tool has no started id and is accepted by its window's process.
    const Case cases[] = {
        {"started and holds its window", 3, 9100, 9100, ToolReach::Running},
        {"another process took the title", 3, 9200, 6666, ToolReach::NotFound},
        {"already running", 0, 0, 9300, ToolReach::Running},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLink link;
        link.appearsAtLook = c.appearsAtLook;
        link.startedPid = c.startedPid;
        link.windowPid = c.windowPid;
        ToolClient client(link, u"Batch IP Setting", u"Tavrin");
        EXPECT_EQ(client.Reach(), c.reach);
        // IsToolProcess accepts the window's process only after a Running reach, and never a
        // neighbouring id.
        EXPECT_EQ(IsToolProcess(c.windowPid), c.reach == ToolReach::Running);
        EXPECT_FALSE(IsToolProcess(c.windowPid + 1));
    }
}

}  // namespace
