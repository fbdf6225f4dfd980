#include "cli/scan_command.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "cli/scan_session.h"
#include "discovery/scan_interfaces.h"
#include "discovery/store/device_row_text.h"
#include "discovery/store/record_json.h"
#include "platform/datagram_network.h"
#include "platform/folders.h"

namespace {

constexpr const char* kHeadings[kDeviceColumnCount] = {"#",    "Name",       "IP",          "Subnet Mask", "Gateway",
                                                       "Port", "Assignment", "Mac Address", "Model"};

struct ScanOptions {
    bool noUdp = false;
    bool onvif = false;
    bool onvifDeep = false;
    uint32_t advanced = 0;
    bool udpDeep = false;
    std::string speed = "high";
    bool saveLog = false;
    bool json = false;
    bool csv = false;
    std::vector<std::string> interfaces;
};

std::optional<int32_t> ParseSpeed(const std::string& speed)
{
    static const std::map<std::string, ScanSpeed> kSpeeds = {
        {"high", ScanSpeed::High}, {"med", ScanSpeed::Med}, {"low", ScanSpeed::Low}};
    const auto found = kSpeeds.find(speed);
    if (found == kSpeeds.end())
        return std::nullopt;
    return static_cast<int32_t>(found->second);
}

// Ctrl-C ends the scan early; what was found by then is still printed.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int)
{
    g_interrupted = true;
}

class InterruptScope {
public:
    InterruptScope()
    {
        g_interrupted = false;
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~InterruptScope()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

private:
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};

// Names the user asked for that no up, non-loopback, non-excluded interface carries.
std::vector<std::string> UnusableInterfaces(const std::vector<std::string>& names)
{
    std::vector<std::string> missing;
    const auto interfaces = SystemNetwork().Ipv4Interfaces();
    for (const std::string& name : names) {
        const bool usable =
            interfaces && std::any_of(interfaces->begin(), interfaces->end(), [&](const auto& i) {
                return i.interfaceName == name && i.up && !i.loopback && !IsExcludedInterfaceName(i.interfaceName);
            });
        if (!usable)
            missing.push_back(name);
    }
    return missing;
}

// Characters, not bytes, so that names outside ASCII line up.
size_t DisplayWidth(const std::string& utf8)
{
    return static_cast<size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void PrintTable(const std::vector<DeviceRowTexts>& rows, std::ostream& out)
{
    size_t widths[kDeviceColumnCount];
    for (int c = 0; c < kDeviceColumnCount; ++c) {
        widths[c] = DisplayWidth(kHeadings[c]);
        for (const DeviceRowTexts& row : rows)
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    auto printRow = [&](auto cell) {
        for (int c = 0; c < kDeviceColumnCount; ++c) {
            const std::string text = cell(c);
            out << text;
            if (c + 1 < kDeviceColumnCount)
                out << std::string(widths[c] - DisplayWidth(text) + 2, ' ');
        }
        out << '\n';
    };
    printRow([](int c) { return std::string(kHeadings[c]); });
    for (const DeviceRowTexts& row : rows)
        printRow([&row](int c) { return row[c]; });
}

int RunScan(const ScanOptions& options)
{
    const auto speed = ParseSpeed(options.speed);
    if (!speed) {
        std::cerr << "tavrin-cli scan: --speed must be high, med or low\n";
        return 2;
    }
    if (options.json && options.csv) {
        std::cerr << "tavrin-cli scan: choose one of --json and --csv\n";
        return 2;
    }
    const auto unusable = UnusableInterfaces(options.interfaces);
    if (!unusable.empty()) {
        std::cerr << "tavrin-cli scan: no usable IPv4 interface named '" << unusable.front() << "'\n";
        return 2;
    }
    if (options.noUdp && !options.onvif && !options.onvifDeep) {
        std::cerr << "tavrin-cli scan: --no-udp leaves nothing to scan without --onvif\n";
        return 2;
    }
    ScanSettings settings;
    settings.scanFlags = ScanFlag::kAlwaysSet | ScanFlag::kArpLookup;
    if (!options.noUdp)
        settings.scanFlags |= ScanFlag::kUdp;
    if (options.onvif || options.onvifDeep)
        settings.scanFlags |= ScanFlag::kOnvif;
    if (options.onvifDeep)
        settings.scanFlags |= ScanFlag::kOnvifDeep;
    settings.advancedOptions = options.advanced;
    if (options.udpDeep)
        settings.scanFlags |= ScanFlag::kUdpDeep;
    if (options.saveLog) {
        settings.scanFlags |= ScanFlag::kSaveLog;
        std::error_code ignored;
        std::filesystem::create_directories(DataFolder(), ignored);
    }
    settings.scanSpeed = *speed;
    const ScanOutput form = options.json ? ScanOutput::Json : options.csv ? ScanOutput::Csv : ScanOutput::Table;
    ScanResult result;
    {
        InterruptScope interruptible;
        result = RunScanSession(settings, options.interfaces, g_interrupted);
    }
    PrintDevices(result.devices, form, std::cout);
    std::cerr << "scan: " << result.devices.size() << " devices from " << result.records << " records (udp "
              << result.udpRecords << ", onvif " << result.onvifRecords << ", wsd " << result.wsdRecords << ") in "
              << result.elapsedMs << " ms (delivered over " << result.deliveryMs << " ms)"
              << (g_interrupted ? ", interrupted" : "") << '\n';
    return 0;
}

}  // namespace

void PrintDevices(const std::vector<DeviceRecord>& devices, ScanOutput form, std::ostream& out)
{
    if (form == ScanOutput::Json) {
        for (const DeviceRecord& device : devices)
            out << JsonLine(RecordToJson(device)) << '\n';
        return;
    }
    std::vector<DeviceRowTexts> rows;
    for (size_t i = 0; i < devices.size(); ++i)
        rows.push_back(RowTexts(devices[i], i));
    if (form == ScanOutput::Table) {
        PrintTable(rows, out);
        return;
    }
    // The export's line form: every cell followed by a comma, no quoting, CR LF.
    for (const char* heading : kHeadings)
        out << heading << ',';
    out << "\r\n";
    for (const DeviceRowTexts& row : rows) {
        for (const std::string& cell : row)
            out << cell << ',';
        out << "\r\n";
    }
}

void AddScanCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<ScanOptions>();
    CLI::App* command = app.add_subcommand(
        "scan",
        "Find the devices on the local network with the SQ610 broadcast exchange (and, with --onvif, ONVIF "
        "WS-Discovery) and list them, one row per device. It broadcasts and multicasts: use it only on a network "
        "where that is welcome.");
    command->add_flag("--onvif", options->onvif, "Also find ONVIF devices by WS-Discovery (probe and search)");
    command->add_flag(
        "--onvif-deep", options->onvifDeep,
        "Also send WS-Discovery 1.1 probes to the group and to each network's broadcast (implies --onvif)");
    command
        ->add_option("--advanced", options->advanced,
                     "The advanced-options value; not 0 lists ONVIF devices of every vendor")
        ->capture_default_str();
    command->add_flag("--no-udp", options->noUdp, "Leave out the SQ610 exchange (needs --onvif)");
    command->add_flag("--udp-deep", options->udpDeep, "Listen a second time on each local address");
    command->add_option("--speed", options->speed, "How long to listen: high, med or low")->capture_default_str();
    command->add_flag("--save-log", options->saveLog,
                      "Write the discovery logs (tavrin_u.txt, tavrin_o.txt, tavrin_ws.txt) in the data folder");
    command->add_flag("--json", options->json, "One JSON object per device, with the keys of 'decode'");
    command->add_flag("--csv", options->csv, "Comma-terminated cells, as the list's export writes them");
    command->add_option("--interface", options->interfaces, "Scan only from this interface (repeatable)");
    command->callback([options, &exitCode] { exitCode = RunScan(*options); });
}
