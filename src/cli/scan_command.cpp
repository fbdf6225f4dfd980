#include "cli/scan_command.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>

#include "cli/record_json.h"
#include "discovery/device_row_text.h"
#include "discovery/device_store.h"
#include "discovery/udp_discovery_engine.h"
#include "platform/folders.h"

namespace {

constexpr int kTakeInPeriodMs = 300;
constexpr size_t kRecordsPerTakeIn = 100;
constexpr int kReleaseGraceMs = 300;
constexpr const char* kUdpLogName = "tavrin_u.txt";
constexpr const char* kHeadings[kDeviceColumnCount] = {"#",    "Name",       "IP",          "Subnet Mask", "Gateway",
                                                       "Port", "Assignment", "Mac Address", "Model"};

struct ScanOptions {
    bool udpDeep = false;
    std::string speed = "high";
    bool saveLog = false;
    bool json = false;
    bool csv = false;
    std::vector<std::string> interfaces;
};

// Records the engine delivers wait here until the next take-in, as in the window.
struct PendingRecords {
    std::mutex lock;
    std::vector<DeviceRecord> records;

    static void Callback(const DeviceRecord* record, uint32_t code, void* context)
    {
        if (code != DISC_UDP_RECORD || record == nullptr)
            return;
        auto* pending = static_cast<PendingRecords*>(context);
        std::lock_guard<std::mutex> guard(pending->lock);
        pending->records.push_back(*record);
    }

    // Moves at most `limit` records, oldest first, into the store.
    size_t MoveInto(DeviceStore& store, Clock& clock, size_t limit)
    {
        std::vector<DeviceRecord> batch;
        {
            std::lock_guard<std::mutex> guard(lock);
            const size_t n = std::min(limit, records.size());
            batch.assign(records.begin(), records.begin() + static_cast<long>(n));
            records.erase(records.begin(), records.begin() + static_cast<long>(n));
        }
        for (DeviceRecord& record : batch) {
            record.receivedAt = clock.WallSeconds();
            store.Offer(record);
        }
        return batch.size();
    }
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

// Names the user asked for that no up, non-loopback, non-excluded interface carries.
std::vector<std::string> UnusableInterfaces(const std::vector<std::string>& names)
{
    std::vector<std::string> missing;
    const auto interfaces = SystemNetwork().Ipv4Interfaces();
    for (const std::string& name : names) {
        const bool usable = interfaces && std::any_of(interfaces->begin(), interfaces->end(), [&](const auto& i) {
                                return i.interfaceName == name && i.up && !i.loopback &&
                                       !IsExcludedInterfaceName(i.interfaceName);
                            });
        if (!usable)
            missing.push_back(name);
    }
    return missing;
}

std::vector<DeviceRecord> Scan(const ScanSettings& settings, const std::vector<std::string>& interfaces)
{
    Clock& clock = SystemClock();
    DeviceStore store;
    PendingRecords pending;
    std::atomic<int> active{1};
    {
        UdpDiscoveryEngine engine(SystemNetwork(), clock, DataFolder() + kUdpLogName);
        engine.settings = settings;
        engine.LimitToInterfaces(interfaces);
        engine.Start(&PendingRecords::Callback, &pending, &active);
        while (engine.IsRunning()) {
            clock.SleepMs(kTakeInPeriodMs);
            pending.MoveInto(store, clock, kRecordsPerTakeIn);
        }
        engine.RequestStop();
        clock.SleepMs(kReleaseGraceMs);
    }
    while (pending.MoveInto(store, clock, kRecordsPerTakeIn) > 0) {
    }
    std::vector<DeviceRecord> devices = store.entries();
    std::stable_sort(devices.begin(), devices.end(), [](const DeviceRecord& a, const DeviceRecord& b) {
        if (a.ipVersion != b.ipVersion)
            return a.ipVersion < b.ipVersion;
        return std::lexicographical_compare(a.ipv6Address, a.ipv6Address + (a.ipVersion == kIpVersion4 ? 4 : 16),
                                            b.ipv6Address, b.ipv6Address + (b.ipVersion == kIpVersion4 ? 4 : 16));
    });
    return devices;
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
    ScanSettings settings;
    settings.scanFlags = ScanFlag::kUdp | ScanFlag::kAlwaysSet | ScanFlag::kArpLookup;
    if (options.udpDeep)
        settings.scanFlags |= ScanFlag::kUdpDeep;
    if (options.saveLog) {
        settings.scanFlags |= ScanFlag::kSaveLog;
        std::error_code ignored;
        std::filesystem::create_directories(DataFolder(), ignored);
    }
    settings.scanSpeed = *speed;
    const ScanOutput form = options.json ? ScanOutput::Json : options.csv ? ScanOutput::Csv : ScanOutput::Table;
    PrintDevices(Scan(settings, options.interfaces), form, std::cout);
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
        "Find the devices on the local network with the SQ610 broadcast exchange and list them, one row per "
        "device. It broadcasts: use it only on a network where that is welcome.");
    command->add_flag("--udp-deep", options->udpDeep, "Listen a second time on each local address");
    command->add_option("--speed", options->speed, "How long to listen: high, med or low")->capture_default_str();
    command->add_flag("--save-log", options->saveLog, "Write each record to tavrin_u.txt in the data folder");
    command->add_flag("--json", options->json, "One JSON object per device, with the keys of 'decode'");
    command->add_flag("--csv", options->csv, "Comma-terminated cells, as the list's export writes them");
    command->add_option("--interface", options->interfaces, "Scan only from this interface (repeatable)");
    command->callback([options, &exitCode] { exitCode = RunScan(*options); });
}
