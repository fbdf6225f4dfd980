/*
 * Finds, starts and messages the maintenance tool through a ToolLink. Reach is the one path to the
 * tool: it checks the window, then the installation, then starts the tool and polls for its
 * window. It then stores the window's owning process, which IsToolProcess compares message senders
 * against. Each send calls Reach first, so sending may start the tool.
 */
#include "app/tool_client.h"

#include <atomic>
#include <utility>

#include "app/window_message_codes.h"
#include "app/window_message_send.h"
#include "app/window_presence.h"
#include "comm/utf8.h"
#include "platform/detached_process.h"
#include "platform/file_store.h"
#include "platform/folders.h"
#include "platform/program_folder.h"

std::string ToolProgramPath()
{
    // The tool lies among the program folder's programs (lib/tavrin in an installation).
    const std::string folder = LocateProgramFolders().programs;
    // An empty path stands for no program folder; the callers below test for it before using it.
    return folder.empty() ? std::string() : folder + kToolProgramName;
}

bool ToolAndLibraryInstalled()
{
    const std::string folder = LocateProgramFolders().programs;
    return !folder.empty() && FileExists(folder + kToolProgramName) && FileExists(folder + kToolLibraryName);
}

bool SystemToolLink::ToolProgramExists()
{
    const std::string path = ToolProgramPath();
    return !path.empty() && FileExists(path);
}

bool SystemToolLink::ToolWindowExists()
{
    return WindowExists(kToolWindowTitle);
}

bool SystemToolLink::StartTool(const std::u16string& callerTitle)
{
    const std::string path = ToolProgramPath();
    // Cleared first so a failed start reports 0, which RecordToolProcess takes as an unknown
    // started process.
    m_startedPid = 0;
    return !path.empty() && StartDetachedProgram(path, {Utf16ToUtf8(callerTitle)}, &m_startedPid);
}

std::optional<int32_t> SystemToolLink::ToolWindowPid()
{
    return WindowOwnerPid(kToolWindowTitle);
}

namespace {

// 0 until a Reach records a window owner; shared by every ToolClient and read by IsToolProcess.
std::atomic<int64_t> g_toolPid{0};

}  // namespace

bool IsToolProcess(int64_t senderPid)
{
    const int64_t tool = g_toolPid;
    // With nothing recorded, every sender is refused.
    return tool != 0 && senderPid == tool;
}

bool SystemToolLink::SendToTool(uint32_t code, std::span<const uint8_t> payload, const std::u16string& senderTitle)
{
    return SendWindowMessage(kToolWindowTitle, code, payload, senderTitle);
}

ToolClient::ToolClient(ToolLink& link, std::u16string callerTitle, std::u16string senderTitle)
    : m_link(link), m_callerTitle(std::move(callerTitle)), m_senderTitle(std::move(senderTitle))
{
}

ToolReach ToolClient::Reach()
{
    if (m_link.ToolWindowExists())
        return RecordToolProcess(false) ? ToolReach::Running : ToolReach::NotFound;
    if (!m_link.ToolProgramExists())
        return ToolReach::NotInstalled;
    if (!m_link.StartTool(m_callerTitle))
        return ToolReach::StartFailed;
    // Waits up to 50 × 20 ms through the link's clock, so a scripted clock can run this without
    // real sleeping.
    for (int look = 0; look < kToolLookTries; ++look) {
        m_link.clock().SleepMs(kToolLookIntervalMs);
        if (m_link.ToolWindowExists())
            return RecordToolProcess(true) ? ToolReach::Running : ToolReach::NotFound;
    }
    return ToolReach::NotFound;
}

bool ToolClient::RecordToolProcess(bool startedNow)
{
    const std::optional<int32_t> owner = m_link.ToolWindowPid();
    // An unknown owner is accepted but leaves the recorded process as it was.
    if (!owner)
        return true;
    // Another process that took the tool's title while ours started is no tool of ours.
    const int32_t started = startedNow ? m_link.StartedToolPid() : 0;
    // Example: the tool was started as 1200 but the window belongs to 1300, so Reach reports
    // NotFound and 1300 is never recorded.
    if (started != 0 && *owner != started)
        return false;
    g_toolPid = *owner;
    return true;
}

bool ToolClient::Send(uint32_t code, std::span<const uint8_t> payload)
{
    return Reach() == ToolReach::Running && m_link.SendToTool(code, payload, m_senderTitle);
}

bool ToolClient::SendJob(uint32_t code, const ToolJob& job)
{
    // Checked before Reach, so a wrong code never starts the tool.
    if (!IsToolJobCode(code))
        return false;
    const auto bytes = EncodeToolJob(job);
    return Send(code, bytes);
}

bool ToolClient::StartSearch()
{
    return Send(TOOL_SEARCH, {});
}

void ToolClient::Close()
{
    // Never starts the tool, and the send's result is ignored.
    if (m_link.ToolWindowExists())
        m_link.SendToTool(kCloseWindowMessage, {}, m_senderTitle);
}
