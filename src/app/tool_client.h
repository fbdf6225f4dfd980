#pragma once
// The scanner's side of the maintenance tool: find its window, start it from the program
// folder when it is not there, send it jobs and close it. Results come back as window messages
// to the caller's own window (tool_records.h decodes them). Used by the main window, the batch
// dialogs and tavrin-cli; every wait goes through the clock.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/tool_records.h"
#include "platform/clock.h"

// The tool's program file in the program folder, and the control library it loads from there.
inline constexpr char kToolProgramName[] = "morvel";
inline constexpr char kToolLibraryName[] = "libHarlanNetApi.so";
// The status of a job or search that the control library (or one of its functions) is
// missing for.
inline constexpr uint32_t kToolStatusLibraryMissing = 201;

// After starting the tool, its window is looked for this many times, this far apart.
constexpr int kToolLookTries = 50;
constexpr int64_t kToolLookIntervalMs = 20;

// What the client needs of the world; tests give a scripted one.
class ToolLink {
public:
    virtual ~ToolLink() = default;
    virtual bool ToolProgramExists() = 0;
    virtual bool ToolWindowExists() = 0;
    // Starts the tool hidden, with the caller's title as its whole command line.
    virtual bool StartTool(const std::u16string& callerTitle) = 0;
    virtual bool SendToTool(uint32_t code, std::span<const uint8_t> payload, const std::u16string& senderTitle) = 0;
    virtual Clock& clock() = 0;
    // The process the last StartTool started (0: not known), and the one that holds the tool's
    // window (none: not known).
    virtual int32_t StartedToolPid() { return 0; }
    virtual std::optional<int32_t> ToolWindowPid() { return std::nullopt; }
};

// The real one: LocateProgramFolders().programs + "morvel", the window titled "Morvel" on the message channel.
class SystemToolLink final : public ToolLink {
public:
    explicit SystemToolLink(Clock& clock = SystemClock()) : m_clock(clock) {}
    bool ToolProgramExists() override;
    bool ToolWindowExists() override;
    bool StartTool(const std::u16string& callerTitle) override;
    bool SendToTool(uint32_t code, std::span<const uint8_t> payload, const std::u16string& senderTitle) override;
    Clock& clock() override { return m_clock; }
    int32_t StartedToolPid() override { return m_startedPid; }
    std::optional<int32_t> ToolWindowPid() override;

private:
    Clock& m_clock;
    int32_t m_startedPid = 0;
};

std::string ToolProgramPath();
// Both the tool and its library lie in the program folder: a search can find devices.
bool ToolAndLibraryInstalled();

enum class ToolReach {
    Running,       // the window is there
    NotInstalled,  // no tool program in the program folder
    StartFailed,   // the program could not be executed
    NotFound,      // started, but its window did not appear in time, or another process holds it
};

// Whether a message came from the tool process this program reached last (by the process id
// the message channel gives for its sender). Results are taken only from it: any process of
// the user can send a message under the tool's title.
bool IsToolProcess(int64_t senderPid);

class ToolClient {
public:
    // callerTitle: where results go (the tool's command line); senderTitle: who the jobs are
    // from (the main window, also when a dialog is the caller).
    ToolClient(ToolLink& link, std::u16string callerTitle, std::u16string senderTitle);

    bool Installed() { return m_link.ToolProgramExists(); }
    // Finds the tool's window; when it is missing, starts the tool and looks for its window
    // kToolLookTries times, kToolLookIntervalMs apart.
    ToolReach Reach();
    // Reach, then send; false when the tool could not be reached or did not take the message.
    bool SendJob(uint32_t code, const ToolJob& job);
    bool StartSearch();
    // Asks the tool's window to close when it is there.
    void Close();

private:
    bool Send(uint32_t code, std::span<const uint8_t> payload);
    // Notes the process that holds the tool's window; false when it is not the one this link
    // just started.
    bool RecordToolProcess(bool startedNow);

    ToolLink& m_link;
    std::u16string m_callerTitle;
    std::u16string m_senderTitle;
};
