/*
 * Gives the batch jobs a client for the maintenance tool and passes them the tool's reports. Open
 * creates and listens on a window under this process's own title before it builds the ToolClient,
 * so the tool has somewhere to report. HandReports then pumps that window and feeds decoded
 * results to the run. Close shuts only the client.
 */
#include "cli/cli_tool_access.h"

#include <algorithm>

std::shared_ptr<ToolClient> CliToolAccess::Open()
{
    // Later calls reuse the first client, so every job of a run shares one window.
    if (m_tool)
        return m_tool;
    auto window = std::make_unique<CliWindow>(CliWindow::OwnTitle());
    // On failure m_window stays null, so IsOpen is false and HandReports does nothing.
    if (!window->Listen())
        return nullptr;
    m_window = std::move(window);
    m_tool = std::make_shared<ToolClient>(m_link, m_window->title(), m_window->title());
    return m_tool;
}

void CliToolAccess::HandReports(BatchRun& run, uint32_t code, int sliceMs)
{
    if (!m_window)
        return;
    m_window->Pump(sliceMs);
    for (const WindowMessageFrame& frame : m_window->Take()) {
        // Only the tool we started reports; another process of the user could forge a result.
        const bool fromTool = frame.code == code && IsToolProcess(frame.senderPid);
        const auto result = fromTool ? DecodeToolResult(frame.payload) : std::nullopt;
        if (!result)
            continue;
        uint8_t mac[6];
        std::copy(result->mac.begin(), result->mac.end(), mac);
        run.Report(mac, result->status);
    }
}

void CliToolAccess::Close()
{
    // The window is kept; it goes when this object does.
    if (m_tool)
        m_tool->Close();
}
