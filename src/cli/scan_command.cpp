/*
 * Implements the scan subcommand and its printing. RunScan refuses bad options with exit 2 before
 * any traffic and turns the flags into ScanSettings. It runs RunScanSession for one or more rounds
 * inside an InterruptScope, whose SIGINT and SIGTERM handler only sets g_interrupted; the session,
 * the pause between rounds and the loop all watch that flag. Each round's summary goes to stderr,
 * and only the last round's devices go to stdout through PrintDevices, as an aligned table, JSON
 * lines or CSV.
 */
#include "cli/scan_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/scan_session.h"
#include "comm/utf8.h"
#include "comm/visible_text.h"
#include "discovery/store/device_row_text.h"
#include "discovery/store/record_json.h"
#include "features/csv_export.h"
#include "platform/clock.h"
#include "platform/datagram_network.h"
#include "platform/file_store.h"
#include "platform/folders.h"

namespace {

// One heading per cell of DeviceRowTexts, in the same order, since PrintTable and the CSV header
// both index headings and cells by the same column number.
constexpr const char* kHeadings[kDeviceColumnCount] = {"#",    "Name",       "IP",          "Subnet Mask", "Gateway",
                                                       "Port", "Assignment", "Mac Address", "Model"};
// The table's last column, shown when a device carries a note (a conflicting claim).
constexpr const char* kNoteHeading = "Note";
// Upper bounds RunScan enforces on --rounds and --round-pause-ms; 600000 ms is ten minutes.
constexpr int kMaxRounds = 100;
constexpr int kMaxRoundPauseMs = 600000;

// Bound directly to the command-line options by AddScanCommand; only RunScan checks their ranges
// and combinations.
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
    bool showSecrets = false;
    int rounds = 1;
    int roundPauseMs = 0;
    std::vector<std::string> interfaces;
};

std::optional<int32_t> ParseSpeed(const std::string& speed)
{
    // The lookup is case-sensitive: "HIGH" or "medium" is refused, and RunScan returns 2.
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
    // The handler only stores to the atomic; the round loop, the pause and the scan session poll
    // it.
    g_interrupted = true;
}

// Installs the interrupt handler for its lifetime and restores the previous SIGINT and SIGTERM
// actions when it ends; it is not copyable, so each saved action is restored once.
class InterruptScope {
public:
    InterruptScope()
    {
        // Cleared first so that an interrupt left over from an earlier scan in the same process
        // does not end this one at once.
        g_interrupted = false;
        // sa_flags stays 0, so there is no SA_RESTART: a blocking call that the signal interrupts
        // returns EINTR instead of resuming.
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    // Runs before the devices are printed, so a Ctrl-C during printing acts as it did before the
    // scan.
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

// Names the user asked for that no up, non-loopback interface with an IPv4 address carries.
// A virtual or VPN interface named on purpose is scanned.
std::vector<std::string> UnusableInterfaces(const std::vector<std::string>& names)
{
    std::vector<std::string> missing;
    // When the interface list cannot be read, every named interface counts as unusable; an empty
    // list of names gives an empty result.
    const auto interfaces = SystemNetwork().Ipv4Interfaces();
    for (const std::string& name : names) {
        const bool usable = interfaces && std::any_of(interfaces->begin(), interfaces->end(), [&](const auto& i) {
                                return i.interfaceName == name && i.up && !i.loopback;
                            });
        if (!usable)
            missing.push_back(name);
    }
    return missing;
}

void SleepUnlessInterrupted(int ms)
{
    constexpr int kStepMs = 50;
    // Sleeping in 50 ms steps lets an interrupt cut a pause short within about 50 ms; 120 ms
    // sleeps 50, 50 and 20, and 0 ms does not sleep at all.
    for (int slept = 0; slept < ms && !g_interrupted; slept += kStepMs)
        SystemClock().SleepMs(std::min(kStepMs, ms - slept));
}

// Characters, not bytes, so that names outside ASCII line up.
size_t DisplayWidth(const std::string& utf8)
{
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), which is one per code
    // point: "é" is two bytes and counts 1.
    return static_cast<size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The nine columns, and a note column when any device has a note.
void PrintTable(const std::vector<DeviceRowTexts>& rows, const std::vector<std::string>& notes, std::ostream& out)
{
    // notes holds one entry per row, as PrintDevices builds it; the extra column appears only when
    // some note is non-empty.
    const bool anyNote = std::any_of(notes.begin(), notes.end(), [](const std::string& n) { return !n.empty(); });
    const int columns = kDeviceColumnCount + (anyNote ? 1 : 0);
    const auto heading = [](int c) { return std::string(c < kDeviceColumnCount ? kHeadings[c] : kNoteHeading); };
    std::vector<size_t> widths(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        // Each width is the widest of the heading and that column's cells.
        widths[c] = DisplayWidth(heading(c));
        for (size_t r = 0; r < rows.size(); ++r)
            widths[c] = std::max(widths[c], DisplayWidth(c < kDeviceColumnCount ? rows[r][c] : notes[r]));
    }
    // Generic lambda, called with the heading function for the first line and with a per-row cell
    // function for each device.
    auto printRow = [&](auto cell) {
        for (int c = 0; c < columns; ++c) {
            const std::string text = cell(c);
            out << text;
            // Pads to the column width plus two spaces between columns, and the last cell gets no
            // padding, so lines have no trailing spaces; width 11 and cell "Cam" give 10 spaces.
            if (c + 1 < columns)
                out << std::string(widths[c] - DisplayWidth(text) + 2, ' ');
        }
        out << '\n';
    };
    printRow(heading);
    for (size_t r = 0; r < rows.size(); ++r)
        printRow([&](int c) { return c < kDeviceColumnCount ? rows[r][c] : notes[r]; });
}

void PrintSummary(const ScanResult& result, bool interrupted, std::ostream& err)
{
    // All counts go to err; the optional parts appear only when their count is non-zero, so a scan
    // without drops or refusals prints one short line.
    err << "scan: " << result.devices.size() << " devices from " << result.records << " records (udp "
        << result.udpRecords << ", onvif " << result.onvifRecords << ", wsd " << result.wsdRecords << ") in "
        << result.elapsedMs << " ms (delivered over " << result.deliveryMs << " ms), " << result.kernelDrops
        << " dropped by the kernel";
    if (result.queueDrops > 0)
        err << ", " << result.queueDrops << " over the receive queue";
    if (result.pendingDropped > 0)
        err << ", " << result.pendingDropped << " records over the pending queue";
    if (result.notRowAddress > 0)
        err << ", " << result.notRowAddress << " records refused for claiming this computer's address or no device's";
    if (result.storeRefused > 0)
        err << ", " << result.storeRefused << " devices over the list's " << kMaxStoredDevices;
    err << (interrupted ? ", interrupted" : "") << '\n';
    // Devices flagged as claimed at another address, and below those heard on several interfaces,
    // each add one more line when any exist.
    const size_t marked = static_cast<size_t>(std::count_if(result.devices.begin(), result.devices.end(),
                                                            [](const ScannedDevice& d) { return d.info.conflict; }));
    if (marked > 0)
        err << "scan: " << marked << " devices were claimed at another address by another host; see the note\n";
    const size_t doubled =
        static_cast<size_t>(std::count_if(result.devices.begin(), result.devices.end(),
                                          [](const ScannedDevice& d) { return !d.info.alsoHeardOn.empty(); }));
    if (doubled > 0)
        err << "scan: " << doubled
            << " devices were heard on more than one interface; nothing carrying a password goes to them without "
               "--interface\n";
}

int RunScan(const ScanOptions& options)
{
    // Every check below returns 2 before any packet is sent, in this order: speed, output form,
    // interfaces, round limits, and --no-udp without ONVIF; only the first unusable interface is
    // named.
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
    if (options.rounds < 1 || options.rounds > kMaxRounds || options.roundPauseMs < 0 ||
        options.roundPauseMs > kMaxRoundPauseMs) {
        std::cerr << "tavrin-cli scan: --rounds must be 1 to " << kMaxRounds << ", --round-pause-ms 0 to "
                  << kMaxRoundPauseMs << '\n';
        return 2;
    }
    if (options.noUdp && !options.onvif && !options.onvifDeep) {
        std::cerr << "tavrin-cli scan: --no-udp leaves nothing to scan without --onvif\n";
        return 2;
    }
    ScanSettings settings;
    // ARP lookup is always on. UDP is on unless --no-udp, and --onvif-deep sets kOnvif as well, so
    // it implies --onvif.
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
        // The data folder chain is created before scanning so that the session has somewhere to
        // write the logs.
        CreateFolderChain(DataFolder());
    }
    settings.scanSpeed = *speed;
    // --json and --csv cannot both be set here, since that combination was refused above.
    const ScanOutput form = options.json ? ScanOutput::Json : options.csv ? ScanOutput::Csv : ScanOutput::Table;
    ScanResult result;
    {
        InterruptScope interruptible;
        // Scans in a row in one process, as the window's Refresh makes them: what one scan
        // learnt (the ONVIF device map) is offered to the next.
        for (int round = 1; round <= options.rounds && !g_interrupted; ++round) {
            if (round > 1)
                SleepUnlessInterrupted(options.roundPauseMs);
            if (g_interrupted)
                break;
            // Each round replaces result, so with --rounds 3 only the third round's devices are
            // printed; an interrupted session's partial result is kept and printed.
            result = RunScanSession(settings, options.interfaces, g_interrupted);
            if (options.rounds > 1)
                std::cerr << "round " << round << ": ";
            // The flag is passed so that a round cut short is marked interrupted in its summary
            // line.
            PrintSummary(result, g_interrupted, std::cerr);
        }
    }
    PrintDevices(result.devices, form, options.showSecrets, std::cout);
    // Exit 0 whatever was found, whether interrupted or not.
    return 0;
}

}  // namespace

void PrintDevices(const std::vector<ScannedDevice>& devices, ScanOutput form, bool showSecrets, std::ostream& out)
{
    if (form == ScanOutput::Json) {
        // showSecrets reaches only the JSON form; the table and CSV take their cells from RowTexts
        // alone.
        for (const ScannedDevice& device : devices)
            out << JsonLine(EntryToJson(device.record, device.info, showSecrets)) << '\n';
        return;
    }
    std::vector<DeviceRowTexts> rows;
    std::vector<std::string> notes;
    for (size_t i = 0; i < devices.size(); ++i) {
        // i is the device's position in the list, handed to RowTexts for its row; every cell and
        // note goes through VisibleText before it is measured or printed.
        DeviceRowTexts row = RowTexts(devices[i].record, i);
        for (std::string& cell : row)
            cell = VisibleText(cell);
        rows.push_back(std::move(row));
        notes.push_back(VisibleText(ConflictText(devices[i].info)));
    }
    if (form == ScanOutput::Table) {
        PrintTable(rows, notes, out);
        return;
    }
    // The export's lines (features/csv_export.h), in UTF-8 for scripts.
    CsvLine headings;
    // CSV carries only the device columns, never the note; each cell is converted to UTF-16 for
    // CsvLine, and CsvExportUtf8 writes the result back as UTF-8.
    for (int c = 0; c < kDeviceColumnCount; ++c)
        headings[c] = Utf8ToUtf16(kHeadings[c]);
    std::vector<CsvLine> lines;
    for (const DeviceRowTexts& row : rows) {
        CsvLine line;
        for (int c = 0; c < kDeviceColumnCount; ++c)
            line[c] = Utf8ToUtf16(row[c]);
        lines.push_back(std::move(line));
    }
    out << CsvExportUtf8(headings, lines);
}

void AddScanCommand(CLI::App& app, int& exitCode)
{
    // Shared with the callback, which runs during app.parse after this function has returned.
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
    command->add_flag("--json", options->json,
                      "One JSON object per device, with the keys of 'decode' (the address fields of its IP version), "
                      "then heardOn (the local address and interface the reply came in on) and, when another host "
                      "claimed another address for the device, addressConflict, and, when it was heard on other "
                      "interfaces too, interfaceConflict");
    command->add_flag("--csv", options->csv, "Comma-terminated cells, as the list's export writes them (in UTF-8)");
    command->add_flag("--show-secrets", options->showSecrets,
                      "Also print the PPPoE account and password the devices report (left out otherwise)");
    // Repeatable: each --interface adds a name, and RunScan checks all of them before scanning.
    command->add_option("--interface", options->interfaces,
                        "Scan only from this interface (repeatable); a virtual or VPN interface named here is used");
    command
        ->add_option("--rounds", options->rounds,
                     "Scan this many times in a row, as the window's Refresh does, and print the last scan's devices")
        ->capture_default_str();
    command->add_option("--round-pause-ms", options->roundPauseMs, "Pause between the rounds")->capture_default_str();
    command->callback([options, &exitCode] { exitCode = RunScan(*options); });
}
