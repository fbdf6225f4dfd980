/*
 * Drives the separate maintenance tool morvel through window messages. It can run a search that
 * prints the recorder family's devices as JSON lines, or set-network, factory-default and firmware
 * jobs sent one per device. Both paths open a CliWindow to receive replies, refuse to go on if a
 * tool window already exists, and reach the tool through ToolClient. They then pump messages in
 * WaitForTool until a done condition holds, the tool's window has gone, or a deadline passes. All
 * subcommands share one ToolCommandOptions, and each job's callback resolves the password before
 * RunToolJobs reads its targets.
 */
#include "cli/tool_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/tool_client.h"
#include "app/tool_device_report.h"
#include "app/tool_records.h"
#include "cli/cli_window.h"
#include "cli/password_options.h"
#include "cli/tool_job_input.h"
#include "discovery/lan_address.h"
#include "discovery/onvif/mac_ranges.h"
#include "discovery/scan_settings.h"
#include "discovery/store/device_row_text.h"
#include "discovery/store/record_json.h"
#include "platform/datagram_network.h"

namespace {

// Exit codes: 1 when the tool or a job failed, 2 for bad input, and 0 otherwise.
constexpr int kJobFailed = 1;
constexpr int kBadInput = 2;
// The longest single Pump, which sets how often the deadline and the tool's presence are looked
// at.
constexpr int kPumpSliceMs = 50;
// How often the tool's window is looked for while waiting, and how long messages it sent
// just before it went are still taken in.
constexpr int64_t kToolPresenceCheckMs = 500;
constexpr int64_t kDrainAfterToolGoneMs = 300;
// Default waits when --wait-seconds is not given: 15 s for a search, 300 s for a job run, 1800 s
// for firmware. Each default covers the whole run, not each device.
constexpr double kSearchWaitSeconds = 15;
constexpr double kJobWaitSeconds = 300;
constexpr double kFirmwareWaitSeconds = 1800;

// Names the job in every printed line. Any code other than the three jobs falls through to
// "search".
const char* JobName(uint32_t code)
{
    switch (code) {
    case TOOL_SET_NETWORK:
        return "set-network";
    case TOOL_SET_DEFAULT:
        return "default";
    case TOOL_FW_UPDATE:
        return "firmware";
    default:
        return "search";
    }
}

// The tool for this run: none may already serve another program, since its results would go
// there.
std::unique_ptr<CliWindow> OpenAndReachTool(ToolClient& client, ToolLink& link, std::unique_ptr<CliWindow> window,
                                            std::ostream& err)
{
    // Listen must succeed before the tool is contacted, since the tool's replies come to this
    // window.
    if (!window->Listen()) {
        err << "tavrin-cli tool: cannot take messages (no private runtime folder?)\n";
        return nullptr;
    }
    if (link.ToolWindowExists()) {
        err << "tavrin-cli tool: morvel already runs for another program; close it first\n";
        return nullptr;
    }
    // The window is handed back only when Reach reports Running. Every other outcome prints why
    // and returns null, which both callers turn into kJobFailed.
    switch (client.Reach()) {
    case ToolReach::Running:
        return window;
    case ToolReach::NotInstalled:
        err << "tavrin-cli tool: " << ToolProgramPath() << " is not installed\n";
        return nullptr;
    case ToolReach::StartFailed:
        err << "tavrin-cli tool: " << ToolProgramPath() << " could not be started\n";
        return nullptr;
    case ToolReach::NotFound:
        err << "tavrin-cli tool: morvel started but did not open its window in time\n";
        return nullptr;
    }
    // Reached only for a ToolReach value outside the cases above.
    return nullptr;
}

// Takes messages until done() says so, the tool has gone (and what it sent last is in), or
// the time is up. False when the time ran out.
template <typename Take, typename Done>
bool WaitForTool(CliWindow& window, ToolLink& link, Clock& clock, double seconds, Take take, Done done)
{
    // The deadline is in milliseconds: 15 seconds gives NowMs() + 15000.
    const int64_t deadline = clock.NowMs() + static_cast<int64_t>(seconds * 1000);
    int64_t nextPresenceCheck = clock.NowMs() + kToolPresenceCheckMs;
    std::optional<int64_t> goneAt;
    // done() is checked before each turn, so a condition that already holds returns true without
    // pumping.
    while (!done()) {
        const int64_t now = clock.NowMs();
        if (now >= deadline)
            return false;
        // Once the tool's window is gone, messages are still pumped for 300 ms. After that the
        // wait counts as ended (true) even though done() never held.
        if (goneAt && now - *goneAt >= kDrainAfterToolGoneMs)
            return true;
        // Presence is checked at most every 500 ms, and checking stops once the window is found
        // gone.
        if (!goneAt && now >= nextPresenceCheck) {
            nextPresenceCheck = now + kToolPresenceCheckMs;
            if (!link.ToolWindowExists())
                goneAt = now;
        }
        // Each turn pumps one slice and hands every taken frame to take, in the order Take returns
        // them.
        window.Pump(kPumpSliceMs);
        for (const WindowMessageFrame& frame : window.Take())
            take(frame);
    }
    return true;
}

// Returns no ranges when the file cannot be read, so only --advanced lets devices through.
std::vector<MacRange> RecorderRanges(std::ostream& err)
{
    const auto tables = LoadMacRanges(ProgramMacRangesPath());
    if (!tables) {
        err << "tavrin-cli tool search: " << ProgramMacRangesPath()
            << " cannot be read; only --advanced lists devices\n";
        return {};
    }
    return tables->recorderFamilyMacRanges;
}

}  // namespace

int RunToolSearch(const ToolCommandOptions& options, std::ostream& out, std::ostream& err, Clock& clock)
{
    SystemToolLink link(clock);
    auto window = std::make_unique<CliWindow>(CliWindow::OwnTitle());
    ToolClient client(link, window->title(), window->title());
    window = OpenAndReachTool(client, link, std::move(window), err);
    if (!window)
        return kJobFailed;
    const std::vector<MacRange> ranges = RecorderRanges(err);
    // As a scan started from the window: the advanced options let every vendor through.
    const uint32_t scanFlags = ScanFlag::kAlwaysSet;
    // This computer's own addresses, used to refuse reports that claim one of them.
    const std::vector<Ipv4> own = OwnIpv4Addresses(SystemNetwork());
    size_t listed = 0;
    size_t dropped = 0;
    std::optional<uint32_t> failure;
    size_t notDevices = 0;
    if (!client.StartSearch()) {
        err << "tavrin-cli tool search: morvel did not take the search\n";
        client.Close();
        return kJobFailed;
    }
    const bool ended = WaitForTool(
        *window, link, clock, options.waitSeconds.value_or(kSearchWaitSeconds),
        [&](const WindowMessageFrame& frame) {
            // Only TOOL_SEARCH frames sent by the tool's process count. Any other frame is
            // ignored.
            if (frame.code != TOOL_SEARCH || !IsToolProcess(frame.senderPid))
                return;
            // Any result frame ends the wait through done(), and its status is reported as the
            // search's failure.
            if (const auto result = DecodeToolResult(frame.payload)) {
                failure = result->status;
                return;
            }
            // Frames that are neither a result nor a device report are skipped without being
            // counted.
            const auto report = DecodeToolDeviceInfo(frame.payload);
            if (!report)
                return;
            const DeviceRecord record = RecordFromToolReport(*report);
            // The address check comes before the vendor filter. Each report therefore lands in
            // exactly one of notDevices, dropped or listed.
            if (!IsRowAddress(record, own)) {
                ++notDevices;
                return;
            }
            if (!AcceptToolReport(record, ranges, options.advanced, scanFlags, own)) {
                ++dropped;
                return;
            }
            ++listed;
            // std::endl flushes each line, so a reader sees each device as it is heard.
            out << JsonLine(RecordToJson(record)) << std::endl;
        },
        [&] { return failure.has_value(); });
    client.Close();
    // A failure is reported alone, without the device counts, and returns 1.
    if (failure) {
        err << "tavrin-cli tool search: the search could not run: status " << *failure
            << (*failure == kToolStatusLibraryMissing ? " (the control library or its search function is missing)" : "")
            << '\n';
        return kJobFailed;
    }
    err << "tavrin-cli tool search: " << listed << " devices";
    if (dropped != 0)
        err << " (" << dropped << " outside the recorder family's MAC ranges; --advanced 1 lists them)";
    if (notDevices != 0)
        err << " (" << notDevices << " refused: their address is this computer's or no device's)";
    err << '\n';
    // When the time ran out, the devices already printed and the counts still stand, but the exit
    // code is 1.
    if (!ended) {
        err << "tavrin-cli tool search: the search did not end in time\n";
        return kJobFailed;
    }
    return 0;
}

// The targets and the shared job settings are read and checked before the tool is reached. Bad
// input therefore returns 2 without starting morvel.
int RunToolJobs(uint32_t code, const ToolCommandOptions& options, std::istream& in, std::ostream& out,
                std::ostream& err, Clock& clock)
{
    const auto targets = ReadTargets(options, in, err);
    if (!targets)
        return kBadInput;
    const auto shared = JobTemplate(code, options, targets->size(), err);
    if (!shared)
        return kBadInput;

    SystemToolLink link(clock);
    auto window = std::make_unique<CliWindow>(CliWindow::OwnTitle());
    ToolClient client(link, window->title(), window->title());
    window = OpenAndReachTool(client, link, std::move(window), err);
    if (!window)
        return kJobFailed;

    // Results are matched by the MAC the tool reports. Each entry points into *targets, which
    // outlives the wait. A later target with the same MAC replaces the earlier one.
    std::map<MacBytes, const ToolTarget*> pending;
    int exitCode = 0;
    // Writes one JSON line per target. A missing status or any nonzero one sets the exit code to
    // kJobFailed, and nothing resets it.
    auto print = [&](const ToolTarget& target, std::optional<uint32_t> status, const char* result) {
        nlohmann::ordered_json line;
        line["job"] = JobName(code);
        line["mac"] = MacText(target.mac.data());
        line["ipv4Address"] = DottedText(target.address.data());
        // The status is JSON null for "not-sent" and "no-result".
        line["status"] = status ? nlohmann::ordered_json(*status) : nlohmann::ordered_json();
        line["result"] = result;
        out << JsonLine(line) << std::endl;
        if (!status || *status != 0)
            exitCode = kJobFailed;
    };
    // A job the tool did not take is reported at once and is never waited for.
    for (const ToolTarget& target : *targets) {
        if (client.SendJob(code, JobFor(*shared, target)))
            pending[target.mac] = &target;
        else
            print(target, std::nullopt, "not-sent");
    }
    const double seconds =
        options.waitSeconds.value_or(code == TOOL_FW_UPDATE ? kFirmwareWaitSeconds : kJobWaitSeconds);
    WaitForTool(
        *window, link, clock, seconds,
        [&](const WindowMessageFrame& frame) {
            // Only result frames with this job's code from the tool count. Results for a MAC that
            // is not pending, or was already answered, are ignored.
            const bool fromTool = frame.code == code && IsToolProcess(frame.senderPid);
            const auto result = fromTool ? DecodeToolResult(frame.payload) : std::nullopt;
            const auto found = result ? pending.find(result->mac) : pending.end();
            if (found == pending.end())
                return;
            print(*found->second, result->status, result->status == 0 ? "success" : "failed");
            pending.erase(found);
        },
        [&] { return pending.empty(); });
    // Targets still pending when the wait ends get "no-result", printed in the map's MAC order.
    for (const auto& [mac, target] : pending)
        print(*target, std::nullopt, "no-result");
    client.Close();
    return exitCode;
}

// One options object is shared by every subcommand. require_subcommand(1) makes the user pick
// exactly one, so only that subcommand's callback runs.
void AddToolCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<ToolCommandOptions>();
    CLI::App* tool = app.add_subcommand(
        "tool", "Jobs for the recorder family through the maintenance tool morvel (installed beside tavrin-cli).");
    tool->require_subcommand(1);

    CLI::App* search = tool->add_subcommand("search", "List the recorder family's devices as JSON lines.");
    search->add_option("--advanced", options->advanced, "The advanced-options value; not 0 lists every MAC");
    search->add_option("--wait-seconds", options->waitSeconds, "Give up after this long (15)");
    search->callback([options, &exitCode] { exitCode = RunToolSearch(*options, std::cout, std::cerr, SystemClock()); });

    // Each job gets its own PasswordOptions, which its callback keeps alive. tool and options are
    // captured by reference and used only while this function runs.
    auto addJob = [&](const char* name, const char* help, uint32_t code) {
        CLI::App* job = tool->add_subcommand(name, help);
        job->add_option("--devices", options->devicesPath, "JSON lines of the devices (tool search); - or none: stdin");
        job->add_option("--user", options->user, "Device user name")->required();
        auto password = std::make_shared<PasswordOptions>();
        AddPasswordOptions(job, *password, "password", "Device password (else $TAVRIN_PASSWORD)");
        // The port given here applies only to devices whose JSON line carries none.
        job->add_option("--control-port", options->controlPort, "Control port of devices whose line has none")
            ->check(CLI::Range(1, 65535));
        job->add_option("--wait-seconds", options->waitSeconds, "Give up waiting for results after this long");
        job->callback([options, password, code, &exitCode] {
            std::string error;
            // The password is resolved before RunToolJobs runs, so a missing one exits 2 before
            // the device list is read.
            const auto resolved =
                ResolvePassword(*password, PasswordRule{kPasswordVariable, true, true, "Device password: "}, error);
            if (!resolved) {
                std::cerr << "tavrin-cli tool: " << error << '\n';
                exitCode = 2;
                return;
            }
            options->password = *resolved;
            exitCode = RunToolJobs(code, *options, std::cin, std::cout, std::cerr, SystemClock());
        });
        return job;
    };
    CLI::App* network = addJob("set-network", "Change name, address, mask, gateway or HTTP port.", TOOL_SET_NETWORK);
    // Per its help, --ip is meant for a single device, since two devices cannot share one new
    // address.
    network->add_option("--ip", options->ip, "New IPv4 address (one device only)");
    network->add_option("--mask", options->mask, "New subnet mask");
    network->add_option("--gateway", options->gateway, "New gateway");
    network->add_option("--port", options->port, "New HTTP port")->check(CLI::Range(1, 65535));
    network->add_option("--name", options->name, "New device name (at most 31 bytes in GBK)");
    addJob("default", "Reset the devices to factory settings.", TOOL_SET_DEFAULT);
    CLI::App* firmware =
        addJob("firmware", "Upgrade the devices' firmware (a path containing \"Web\": web package).", TOOL_FW_UPDATE);
    // Firmware jobs cannot run without a file, so CLI11 rejects the command line when --file is
    // absent.
    firmware->add_option("--file", options->file, "The firmware file")->required();
}
