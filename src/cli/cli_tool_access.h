#pragma once
// The maintenance tool as tavrin-cli's batch jobs reach it: the tool sends its reports to the
// window whose title it was started with, so a window of the command's own is opened when a
// job first needs the tool, and the reports taken there are handed to the run by MAC.

#include <cstdint>
#include <memory>

#include "app/tool_client.h"
#include "batch/batch_run.h"
#include "cli/cli_window.h"

class CliToolAccess {
public:
    explicit CliToolAccess(ToolLink& link) : m_link(link) {}

    bool ToolProgramExists() { return m_link.ToolProgramExists(); }
    // The client that sends the jobs; null when the window cannot listen (no private runtime
    // folder).
    std::shared_ptr<ToolClient> Open();
    bool IsOpen() const { return m_window != nullptr; }
    // Waits up to sliceMs for reports and hands those of code to the run.
    void HandReports(BatchRun& run, uint32_t code, int sliceMs);
    void Close();

private:
    ToolLink& m_link;
    std::unique_ptr<CliWindow> m_window;
    std::shared_ptr<ToolClient> m_tool;
};
