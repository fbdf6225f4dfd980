/*
 * Runs the apply subcommand: it reads a list of device JSON lines, lays the command-line options
 * over each device's own fields, and hands every device to a JobRunner that calls RunApply with a
 * windowless environment. All input checks come before any job starts. A bad mode, an unreadable
 * list or any device whose laid-over fields fail FirstUnusableField ends the command with status
 * 2, before RunApply runs for any device. Each job first asks LookAlikeRefusal about that device's
 * heardOn data, then builds its own CommandApplyEnvironment from the job context's clock and stop
 * token. ResultPrinter writes one JSON line per finished device under a mutex.
 */
#include "cli/apply_command.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/job_runner.h"
#include "app/outcome_text.h"
#include "cli/device_lines.h"
#include "cli/password_options.h"
#include "comm/byte_input.h"
#include "comm/device_http.h"
#include "comm/ip_addr.h"
#include "comm/utf8.h"
#include "discovery/sq610/sq610_sender.h"
#include "discovery/store/device_row_text.h"
#include "discovery/store/heard_on_conflict.h"
#include "discovery/store/record_json.h"
#include "features/apply_network.h"

namespace {

// Cap handed to ReadInput for the whole device list: 16 * 1024 * 1024 = 16777216 bytes.
constexpr size_t kMaxDeviceListBytes = 16 * 1024 * 1024;

std::u16string Wide(const std::string& utf8)
{
    return Utf8ToUtf16(utf8);
}

// The device's fields with the options laid over them; false (with error) for a value no
// device could take.
std::optional<PanelInputs> InputsFor(const DeviceRecord& device, const ApplyOptions& options, std::string& error)
{
    // Starts from the device's current values, so any option left unset keeps what the device
    // already has.
    PanelInputs inputs = PanelInputsFor(device);
    // Each optional text option is paired with the panel field it replaces; the pairs hold
    // references, so the loop below writes straight into inputs.
    const std::pair<const std::optional<std::string>&, std::u16string&> texts[] = {
        {options.name, inputs.name},
        {options.ipv4Address, inputs.address},
        {options.subnetMask, inputs.subnetMask},
        {options.gateway, inputs.gateway},
        {options.pppoeAccount, inputs.pppoeAccount},
        {options.pppoePassword, inputs.pppoePassword},
    };
    for (const auto& [option, field] : texts) {
        if (option)
            field = Wide(*option);
    }
    // The port becomes decimal text before the UTF-16 conversion, e.g. 8080 becomes u"8080".
    if (options.httpPort)
        inputs.httpPort = Wide(std::to_string(*options.httpPort));
    // Any text other than dhcp or pppoe maps to Static; RunApplyCommand has already rejected
    // unknown modes through KnownMode before this runs.
    if (options.mode) {
        const std::string& mode = *options.mode;
        inputs.mode = mode == "dhcp"    ? AddressingMode::Dhcp
                      : mode == "pppoe" ? AddressingMode::Pppoe
                                        : AddressingMode::Static;
    }
    // Authentication is switched on only when both user and password are present; with just one of
    // them, the authentication fields stay as PanelInputsFor set them.
    if (options.user && options.password) {
        inputs.authentication = true;
        inputs.userName = Wide(*options.user);
        inputs.password = Wide(*options.password);
    }
    // A nonzero result means some field is unusable; which field it was is not passed on, so one
    // message covers all of them.
    if (FirstUnusableField(inputs) != 0) {
        error = "a given address, mask, gateway or port is not one a device can take";
        return std::nullopt;
    }
    return inputs;
}

// Apply's surroundings without a window: the questions have the options' answers and the
// messages become the device's result.
class CommandApplyEnvironment final : public ApplyEnvironment {
public:
    // Holds references to network, clock and options, so it must not outlive them; RunApplyCommand
    // keeps one alive only for a single job's call.
    CommandApplyEnvironment(DatagramNetwork& network, Clock& clock, const ApplyOptions& options, std::stop_token stop)
        : m_network(network), m_clock(clock), m_options(options), m_stop(std::move(stop))
    {
    }

    DatagramNetwork& Network() override { return m_network; }
    Clock& clock() override { return m_clock; }
    std::stop_token Stop() override { return m_stop; }
    // Interfaces named on purpose are used as named; else the core's choice for the device.
    std::vector<Ipv4> SetCommandSources(const std::optional<HeardOn>& heardOn) override
    {
        // When interfaces are named, the heardOn argument is ignored entirely.
        if (!m_options.interfaces.empty())
            return LocalIpv4Addresses(m_network, m_options.interfaces);
        return ApplyEnvironment::SetCommandSources(heardOn);
    }
    // Without --yes the answer is false.
    bool ConfirmLongName() override { return m_options.yes; }
    // These display hooks do nothing; a device's result reaches the user only through the Outcome
    // that RunApply returns, which ResultPrinter prints.
    void ShowPppoeMissing() override {}
    void ShowSendFailure(const Outcome&) override {}
    void ShowRefreshHint() override { refresh = true; }
    void ShowAuthenticationNeeded() override {}
    void ShowRequestResult(const Outcome&) override {}
    void QueueUpdatedRecord(const DeviceRecord&) override {}
    // The system DeviceHttp is used directly; unlike the network and the clock, it is not passed
    // in.
    DeviceHttp& Http() override { return SystemDeviceHttp(); }

    bool refresh = false;  // the addressing mode changed: a new scan shows the device

private:
    DatagramNetwork& m_network;
    Clock& m_clock;
    const ApplyOptions& m_options;
    std::stop_token m_stop;
};

// One result line per device as each one ends, in the order they end.
class ResultPrinter final : public JobObserver {
public:
    // Keeps a reference to the devices vector: the index passed to DeviceDone is looked up in it,
    // so it must be the same vector, in the same order, that the runner was started with.
    ResultPrinter(std::ostream& out, const std::vector<DeviceRecord>& devices) : m_out(out), m_devices(devices) {}

    // The JSON is built outside the lock; only the write is serialized, so lines from workers that
    // finish at the same time do not interleave.
    void DeviceDone(size_t index, const Outcome& outcome) override
    {
        nlohmann::ordered_json line{{"mac", MacText(m_devices[index].mac)},
                                    {"ipv4Address", DottedText(m_devices[index].ipv4Address)},
                                    {"result", outcome.ok() ? "applied" : "failed"}};
        if (!outcome.ok())
            line["reason"] = OutcomeTextUtf8(outcome);
        std::lock_guard<std::mutex> guard(m_lock);
        m_out << JsonLine(line) << '\n' << std::flush;
    }

private:
    std::mutex m_lock;
    std::ostream& m_out;
    const std::vector<DeviceRecord>& m_devices;
};

// The devices of the list and, for each, where the scan heard it (its "heardOn").
struct DeviceList {
    std::vector<DeviceRecord> devices;
    std::vector<std::optional<HeardOn>> heardOn;
    std::vector<std::vector<HeardOn>> alsoHeardOn;
};

// Reads the whole input once, within the byte cap, then for each accepted line keeps the record
// together with the heardOn data parsed from that same raw line.
std::optional<DeviceList> ReadDevices(const ApplyOptions& options, std::istream& in, std::string& error)
{
    const auto text = ReadInput(options.devices, in, kMaxDeviceListBytes, error);
    if (!text)
        return std::nullopt;
    DeviceList list;
    const bool read = ReadDeviceLines(
        *text,
        [&list](const DeviceRecord& device, const std::string& line) {
            list.devices.push_back(device);
            list.heardOn.push_back(HeardOnFromJson(line));
            list.alsoHeardOn.push_back(AlsoHeardOnFromJson(line));
        },
        error);
    if (!read)
        return std::nullopt;
    return list;
}

// An unset mode counts as known; the comparison is exact, so for example "DHCP" is rejected.
bool KnownMode(const std::optional<std::string>& mode)
{
    return !mode || *mode == "static" || *mode == "dhcp" || *mode == "pppoe";
}

}  // namespace

int RunApplyCommand(const ApplyOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                    DatagramNetwork& network, Clock& clock)
{
    // One error string is shared by every check below; each failure prints it with the command
    // prefix.
    std::string error;
    if (!KnownMode(options.mode)) {
        err << "tavrin-cli apply: --mode must be static, dhcp or pppoe\n";
        // Status 2 marks bad input, before any device is touched.
        return 2;
    }
    const auto list = ReadDevices(options, in, error);
    if (!list) {
        err << "tavrin-cli apply: " << error << '\n';
        return 2;
    }
    const std::vector<DeviceRecord>& devices = list->devices;
    // Inputs for every device are built before the runner starts, so one unusable device stops the
    // whole command before RunApply runs for any of them.
    std::vector<PanelInputs> inputs;
    for (const DeviceRecord& device : devices) {
        const auto laid = InputsFor(device, options, error);
        if (!laid) {
            err << "tavrin-cli apply: " << error << '\n';
            return 2;
        }
        inputs.push_back(*laid);
    }
    // options.parallel sets how many devices run at once; the command line limits it to 1 through
    // 16.
    JobRunner runner(clock, options.parallel);
    runner.Start(
        devices,
        [&](const DeviceRecord& device, DeviceJobContext& context) {
            // The context's index is the device's position in devices, so it selects the matching
            // heardOn entries and inputs.
            const size_t i = context.index();
            // An empty refusal lets the device go ahead; otherwise the device fails with
            // kInvalidInput and RunApply is never called for it.
            const std::string refusal = LookAlikeRefusal(list->heardOn[i], list->alsoHeardOn[i], options.interfaces);
            if (!refusal.empty())
                return Failure(OutcomeCode::kInvalidInput, refusal + " (--interface)");
            // A fresh environment is built for each job, using the job context's clock and stop
            // token rather than the outer clock.
            CommandApplyEnvironment environment(network, context.clock(), options, context.stop());
            return RunApply(device, list->heardOn[i], inputs[i], environment);
        },
        std::make_shared<ResultPrinter>(out, devices));
    // Polls in slices of 1000 until the runner reports that it is done; the loop has no body.
    while (!runner.WaitUntilDone(1000)) {
    }
    // For example, 5 devices with 4 successes gives status 1; a list that reads as empty gives 0
    // == 0, so status 0.
    return runner.Summary().succeeded == devices.size() ? 0 : 1;
}

void AddApplyCommand(CLI::App& app, int& exitCode)
{
    // The options live in shared_ptrs so they outlive this function and the callback can still
    // reach them when CLI11 parses later; the two password holders are kept the same way.
    auto options = std::make_shared<ApplyOptions>();
    CLI::App* command = app.add_subcommand(
        "apply", "Apply network settings to every device of a list (the JSON lines of 'scan --json'), as the "
                 "window's Apply does: one JSON result line per device. It broadcasts set commands: use it only "
                 "on a network where that is welcome.");
    command->add_option("--devices", options->devices, "File of JSON lines; - (the default) for standard input");
    command->add_option("--name", options->name, "New device name");
    command->add_option("--ip", options->ipv4Address, "New IPv4 address");
    command->add_option("--mask", options->subnetMask, "New subnet mask");
    command->add_option("--gateway", options->gateway, "New gateway");
    command->add_option("--http-port", options->httpPort, "New HTTP port")->check(CLI::Range(0, 65535));
    command->add_option("--mode", options->mode, "Addressing mode: static, dhcp or pppoe");
    command->add_option("--pppoe-account", options->pppoeAccount, "PPPoE account");
    auto pppoePassword = std::make_shared<PasswordOptions>();
    AddPasswordOptions(command, *pppoePassword, "pppoe-password", "New PPPoE password");
    command->add_option("--user", options->user, "User name the device checks (with a password)");
    auto password = std::make_shared<PasswordOptions>();
    AddPasswordOptions(command, *password, "password",
                       "Password the device checks (with --user; else $TAVRIN_PASSWORD)");
    command->add_flag("--yes", options->yes, "Send a name longer than the device may show well");
    command->add_option("--parallel", options->parallel, "Devices worked on at once")->check(CLI::Range(1, 16));
    command->add_option("--interface", options->interfaces,
                        "Send only from this interface (repeatable); without it each device's set command goes out "
                        "where the scan heard it (its heardOn), else from the interfaces a scan uses");
    // exitCode is captured by reference, so the caller's int must outlive parsing.
    command->callback([options, password, pppoePassword, &exitCode] {
        std::string error;
        // Whether a device password is wanted depends only on whether --user was given; failing to
        // resolve either password ends the command with status 2 before any device list is read.
        const auto passwords = ResolveSetCommandPasswords(*password, *pppoePassword, options->user.has_value(), error);
        if (!passwords) {
            std::cerr << "tavrin-cli apply: " << error << '\n';
            exitCode = 2;
            return;
        }
        // A password option is filled in only when a value was resolved, so an option that was
        // never given stays empty.
        if (passwords->device)
            options->password = passwords->device;
        if (passwords->pppoe)
            options->pppoePassword = passwords->pppoe;
        // The callback runs against the real standard streams, network and clock; RunApplyCommand
        // itself takes them as parameters.
        exitCode = RunApplyCommand(*options, std::cin, std::cout, std::cerr, SystemNetwork(), SystemClock());
    });
}
