#include "cli/tool_command.h"

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/tool_client.h"
#include "app/tool_device_report.h"
#include "app/tool_records.h"
#include "cli/cli_window.h"
#include "comm/byte_input.h"
#include "comm/code_pages.h"
#include "comm/ip_addr.h"
#include "comm/utf8.h"
#include "discovery/onvif/mac_ranges.h"
#include "discovery/scan_settings.h"
#include "discovery/store/device_row_text.h"
#include "discovery/store/record_json.h"

namespace {

constexpr int kJobFailed = 1;
constexpr int kBadInput = 2;
constexpr size_t kMaxDevicesInput = 16 * 1024 * 1024;
constexpr size_t kMaxDevices = 1024;
constexpr size_t kMaxPasswordFileBytes = 4096;
constexpr int kPumpSliceMs = 50;
// How often the tool's window is looked for while waiting, and how long messages it sent
// just before it went are still taken in.
constexpr int64_t kToolPresenceCheckMs = 500;
constexpr int64_t kDrainAfterToolGoneMs = 300;
constexpr double kSearchWaitSeconds = 15;
constexpr double kJobWaitSeconds = 300;
constexpr double kFirmwareWaitSeconds = 1800;
constexpr size_t kMaxAccountBytes = 31;
constexpr size_t kMaxToolTextBytes = 31;
constexpr size_t kMaxDeviceNameChars = 32;
constexpr size_t kMaxFirmwarePathBytes = 259;

struct ToolTarget {
    MacBytes mac{};
    Ipv4Octets address{};
    uint16_t controlPort = 0;
    std::string name;  // UTF-8
};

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

// The text in a code page, or nothing when a character does not fit it or it is too long.
std::optional<std::string> InCodePage(CodePage page, const std::string& utf8, size_t maxBytes)
{
    const std::u16string wide = Utf8ToUtf16(utf8);
    const auto bytes = ConvertFromUtf16(page, wide);
    if (!bytes || bytes->size() > maxBytes)
        return std::nullopt;
    const auto back = ConvertToUtf16(page, *bytes);
    if (!back || *back != wide)
        return std::nullopt;
    return bytes;
}

std::optional<ToolTarget> TargetFromLine(const std::string& line, const std::optional<int>& controlPort,
                                         std::string& error)
{
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    ToolTarget target;
    const auto mac = j.find("mac");
    if (mac == j.end() || !mac->is_string() || !ParseMac(mac->get<std::string>(), target.mac.data())) {
        error = "\"mac\" must be twelve hex digits";
        return std::nullopt;
    }
    const auto address = j.find("ipv4Address");
    const auto octets =
        address != j.end() && address->is_string() ? ParseIpv4(address->get<std::string>()) : std::nullopt;
    if (!octets || *octets == Ipv4Octets{}) {
        error = "\"ipv4Address\" must be a dotted IPv4 address other than 0.0.0.0";
        return std::nullopt;
    }
    target.address = *octets;
    const auto port = j.find("controlPort");
    if (port != j.end() && port->is_number_unsigned() && port->get<uint64_t>() <= 65535)
        target.controlPort = port->get<uint16_t>();
    if (target.controlPort == 0 && controlPort)
        target.controlPort = static_cast<uint16_t>(*controlPort);
    if (target.controlPort == 0) {
        error = "\"controlPort\" is missing or 0: take the devices from tavrin-cli tool search, or give --control-port";
        return std::nullopt;
    }
    const auto name = j.find("name");
    if (name != j.end() && name->is_string())
        target.name = name->get<std::string>();
    return target;
}

std::optional<std::vector<ToolTarget>> ReadTargets(const ToolCommandOptions& options, std::istream& in,
                                                   std::ostream& err)
{
    std::string error;
    const auto text = ReadInput(options.devicesPath, in, kMaxDevicesInput, error);
    if (!text) {
        err << "tavrin-cli tool: " << error << '\n';
        return std::nullopt;
    }
    std::vector<ToolTarget> targets;
    std::set<MacBytes> macs;
    std::istringstream lines(*text);
    std::string line;
    for (size_t number = 1; std::getline(lines, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        auto target = TargetFromLine(line, options.controlPort, error);
        if (!target) {
            err << "tavrin-cli tool: device line " << number << ": " << error << '\n';
            return std::nullopt;
        }
        // Results name their device by MAC, so each device may come once.
        if (!macs.insert(target->mac).second) {
            err << "tavrin-cli tool: device line " << number << ": MAC " << MacText(target->mac.data())
                << " comes twice\n";
            return std::nullopt;
        }
        targets.push_back(std::move(*target));
    }
    if (targets.empty() || targets.size() > kMaxDevices) {
        err << "tavrin-cli tool: give 1 to " << kMaxDevices << " devices as JSON lines (tavrin-cli tool search)\n";
        return std::nullopt;
    }
    return targets;
}

std::optional<std::string> ReadPassword(const ToolCommandOptions& options, std::ostream& err)
{
    if (options.password)
        return options.password;
    if (options.passwordFile.empty())
        return std::string();
    std::string error;
    std::istringstream none;
    const auto text = ReadInput(options.passwordFile, none, kMaxPasswordFileBytes, error);
    if (!text || options.passwordFile == "-") {
        err << "tavrin-cli tool: cannot read the password from " << options.passwordFile << '\n';
        return std::nullopt;
    }
    std::string line = text->substr(0, text->find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

bool TakeAddress(const char* option, const std::optional<std::string>& text, Ipv4Octets& out, std::ostream& err)
{
    if (!text)
        return true;
    const auto octets = ParseIpv4(*text);
    if (!octets || *octets == Ipv4Octets{}) {
        err << "tavrin-cli tool: " << option << " '" << *text << "' is not a dotted IPv4 address\n";
        return false;
    }
    out = *octets;
    return true;
}

// What every job of the run shares: the account and the changes.
std::optional<ToolJob> JobTemplate(uint32_t code, const ToolCommandOptions& options, size_t devices, std::ostream& err)
{
    ToolJob job;
    const auto password = ReadPassword(options, err);
    if (!password)
        return std::nullopt;
    const auto user = InCodePage(CodePage::kAnsi, options.user, kMaxAccountBytes);
    const auto ansiPassword = InCodePage(CodePage::kAnsi, *password, kMaxAccountBytes);
    if (!user || !ansiPassword) {
        err << "tavrin-cli tool: user name and password must be at most " << kMaxAccountBytes
            << " bytes in our ANSI code page (CP1252)\n";
        return std::nullopt;
    }
    job.userName = *user;
    job.password = *ansiPassword;
    if (code == TOOL_SET_NETWORK) {
        if (options.ip && devices > 1) {
            err << "tavrin-cli tool set-network: --ip gives one device its address; give one device\n";
            return std::nullopt;
        }
        if (!TakeAddress("--ip", options.ip, job.newAddress, err) ||
            !TakeAddress("--mask", options.mask, job.newSubnetMask, err) ||
            !TakeAddress("--gateway", options.gateway, job.newGateway, err))
            return std::nullopt;
        if (options.port)
            job.newHttpPort = static_cast<uint16_t>(*options.port);
        if (options.name) {
            const auto gbk = InCodePage(CodePage::kGbk, *options.name, kMaxToolTextBytes);
            if (!gbk || gbk->empty()) {
                err << "tavrin-cli tool set-network: --name must be 1 to " << kMaxToolTextBytes << " bytes in GBK\n";
                return std::nullopt;
            }
            job.newDeviceName = *gbk;
        }
        if (!options.ip && !options.mask && !options.gateway && !options.port && !options.name) {
            err << "tavrin-cli tool set-network: nothing to change (--ip, --mask, --gateway, --port, --name)\n";
            return std::nullopt;
        }
    }
    if (code == TOOL_FW_UPDATE) {
        char* resolved = realpath(options.file.c_str(), nullptr);
        struct stat info {};
        const std::string path = resolved != nullptr ? resolved : "";
        std::free(resolved);
        if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            err << "tavrin-cli tool firmware: --file '" << options.file << "' is not a readable file\n";
            return std::nullopt;
        }
        if (path.size() > kMaxFirmwarePathBytes) {
            err << "tavrin-cli tool firmware: the file's path is longer than " << kMaxFirmwarePathBytes << " bytes\n";
            return std::nullopt;
        }
        job.firmwarePath = path;
    }
    return job;
}

ToolJob JobFor(const ToolJob& shared, const ToolTarget& target)
{
    ToolJob job = shared;
    job.deviceAddress = target.address;
    job.controlPort = target.controlPort;
    job.mac = target.mac;
    // The name the device knows itself by, when it fits the field; otherwise none.
    if (Utf8ToUtf16(target.name).size() <= kMaxDeviceNameChars)
        job.deviceName = InCodePage(CodePage::kGbk, target.name, kMaxToolTextBytes).value_or("");
    return job;
}

// The tool for this run: none may already serve another program, since its results would go
// there.
std::unique_ptr<CliWindow> OpenAndReachTool(ToolClient& client, ToolLink& link, std::unique_ptr<CliWindow> window,
                                            std::ostream& err)
{
    if (!window->Listen()) {
        err << "tavrin-cli tool: cannot take messages (no private runtime folder?)\n";
        return nullptr;
    }
    if (link.ToolWindowExists()) {
        err << "tavrin-cli tool: morvel already runs for another program; close it first\n";
        return nullptr;
    }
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
    return nullptr;
}

// Takes messages until done() says so, the tool has gone (and what it sent last is in), or
// the time is up. False when the time ran out.
template <typename Take, typename Done>
bool WaitForTool(CliWindow& window, ToolLink& link, Clock& clock, double seconds, Take take, Done done)
{
    const int64_t deadline = clock.NowMs() + static_cast<int64_t>(seconds * 1000);
    int64_t nextPresenceCheck = clock.NowMs() + kToolPresenceCheckMs;
    std::optional<int64_t> goneAt;
    while (!done()) {
        const int64_t now = clock.NowMs();
        if (now >= deadline)
            return false;
        if (goneAt && now - *goneAt >= kDrainAfterToolGoneMs)
            return true;
        if (!goneAt && now >= nextPresenceCheck) {
            nextPresenceCheck = now + kToolPresenceCheckMs;
            if (!link.ToolWindowExists())
                goneAt = now;
        }
        window.Pump(kPumpSliceMs);
        for (const WindowMessageFrame& frame : window.Take())
            take(frame);
    }
    return true;
}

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
    size_t listed = 0;
    size_t dropped = 0;
    if (!client.StartSearch()) {
        err << "tavrin-cli tool search: morvel did not take the search\n";
        client.Close();
        return kJobFailed;
    }
    const bool ended = WaitForTool(
        *window, link, clock, options.waitSeconds.value_or(kSearchWaitSeconds),
        [&](const WindowMessageFrame& frame) {
            const auto report = frame.code == TOOL_SEARCH ? DecodeToolDeviceInfo(frame.payload) : std::nullopt;
            if (!report)
                return;
            const DeviceRecord record = RecordFromToolReport(*report);
            if (!AcceptToolReport(record, ranges, options.advanced, scanFlags)) {
                ++dropped;
                return;
            }
            ++listed;
            out << JsonLine(RecordToJson(record)) << std::endl;
        },
        [] { return false; });
    client.Close();
    err << "tavrin-cli tool search: " << listed << " devices";
    if (dropped != 0)
        err << " (" << dropped << " outside the recorder family's MAC ranges; --advanced 1 lists them)";
    err << '\n';
    if (!ended) {
        err << "tavrin-cli tool search: the search did not end in time\n";
        return kJobFailed;
    }
    return 0;
}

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

    std::map<MacBytes, const ToolTarget*> pending;
    int exitCode = 0;
    auto print = [&](const ToolTarget& target, std::optional<uint32_t> status, const char* result) {
        nlohmann::ordered_json line;
        line["job"] = JobName(code);
        line["mac"] = MacText(target.mac.data());
        line["ipv4Address"] = DottedText(target.address.data());
        line["status"] = status ? nlohmann::ordered_json(*status) : nlohmann::ordered_json();
        line["result"] = result;
        out << JsonLine(line) << std::endl;
        if (!status || *status != 0)
            exitCode = kJobFailed;
    };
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
            const auto result = frame.code == code ? DecodeToolResult(frame.payload) : std::nullopt;
            const auto found = result ? pending.find(result->mac) : pending.end();
            if (found == pending.end())
                return;
            print(*found->second, result->status, result->status == 0 ? "success" : "failed");
            pending.erase(found);
        },
        [&] { return pending.empty(); });
    for (const auto& [mac, target] : pending)
        print(*target, std::nullopt, "no-result");
    client.Close();
    return exitCode;
}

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

    auto addJob = [&](const char* name, const char* help, uint32_t code) {
        CLI::App* job = tool->add_subcommand(name, help);
        job->add_option("--devices", options->devicesPath, "JSON lines of the devices (tool search); - or none: stdin");
        job->add_option("--user", options->user, "Device user name")->required();
        auto* password = job->add_option("--password", options->password, "Device password");
        job->add_option("--password-file", options->passwordFile, "Read the password from the first line of FILE")
            ->excludes(password);
        job->add_option("--control-port", options->controlPort, "Control port of devices whose line has none")
            ->check(CLI::Range(1, 65535));
        job->add_option("--wait-seconds", options->waitSeconds, "Give up waiting for results after this long");
        job->callback([options, code, &exitCode] {
            exitCode = RunToolJobs(code, *options, std::cin, std::cout, std::cerr, SystemClock());
        });
        return job;
    };
    CLI::App* network = addJob("set-network", "Change name, address, mask, gateway or HTTP port.", TOOL_SET_NETWORK);
    network->add_option("--ip", options->ip, "New IPv4 address (one device only)");
    network->add_option("--mask", options->mask, "New subnet mask");
    network->add_option("--gateway", options->gateway, "New gateway");
    network->add_option("--port", options->port, "New HTTP port")->check(CLI::Range(1, 65535));
    network->add_option("--name", options->name, "New device name (at most 31 bytes in GBK)");
    addJob("default", "Reset the devices to factory settings.", TOOL_SET_DEFAULT);
    CLI::App* firmware =
        addJob("firmware", "Upgrade the devices' firmware (a path containing \"Web\": web package).", TOOL_FW_UPDATE);
    firmware->add_option("--file", options->file, "The firmware file")->required();
}
