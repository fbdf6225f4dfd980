/*
 * Runs batch-ip: it reads the device list with each device's heardOn data keyed by MAC text,
 * resolves the account, passes the list through HandOverSelected and asks PlanBatchIp for either a
 * refusal or the work to run. The work runs on a one-worker BatchRun. While the run lasts, the
 * loop hands on the maintenance tool's reports when the tool is open, and otherwise sleeps. Once
 * the run stops running and the tool wait has passed, devices still awaiting a report fail.
 * BatchIpPrinter reads the plan's shared BatchIpRecord to add each device's given and skipped
 * addresses to its line. A JSON summary then goes to standard output and a text summary to
 * standard error.
 */
#include "cli/batch_ip_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "app/outcome_text.h"
#include "batch/batch_ip_plan.h"
#include "cli/cli_tool_access.h"
#include "cli/device_lines.h"
#include "comm/utf8.h"
#include "discovery/store/device_row_text.h"
#include "discovery/store/record_json.h"
#include "features/hand_over.h"

namespace {

// Slice passed to HandReports on each pass while the tool is open.
constexpr int kPumpSliceMs = 100;
constexpr int64_t kWaitSliceMs = 100;

struct DeviceList {
    std::vector<DeviceRecord> devices;
    // The maps are keyed by MAC text, so when two lines share a MAC the later line's entry
    // replaces the earlier one.
    std::map<std::string, HeardOn> heardOn;                   // by MAC text
    std::map<std::string, std::vector<HeardOn>> alsoHeardOn;  // by MAC text, devices heard on several
};

std::optional<DeviceList> ReadDevices(const BatchCommandOptions& options, std::istream& in, std::string& error)
{
    const auto text = ReadDeviceText(options, in, error);
    if (!text)
        return std::nullopt;
    DeviceList list;
    const bool read = ReadDeviceLines(
        *text,
        [&list](const DeviceRecord& device, const std::string& line) {
            list.devices.push_back(device);
            // Only devices whose line carries heardOn data get an entry, and alsoHeardOn is stored
            // only when it is not empty.
            if (const auto heard = HeardOnFromJson(line))
                list.heardOn[MacText(device.mac)] = *heard;
            if (auto also = AlsoHeardOnFromJson(line); !also.empty())
                list.alsoHeardOn[MacText(device.mac)] = std::move(also);
        },
        error);
    if (!read)
        return std::nullopt;
    return list;
}

// The name is converted to UTF-16 and the port to decimal text; inUseCheck is the opposite of
// --no-in-use-check.
BatchIpValues ValuesOf(const BatchIpOptions& options, const BatchCredentials& credentials)
{
    BatchIpValues values;
    values.credentials = credentials;
    values.authentication = options.authenticate;
    if (options.name)
        values.name = Utf8ToUtf16(*options.name);
    values.startAddress = options.startAddress;
    values.subnetMask = options.mask;
    values.gateway = options.gateway;
    if (options.httpPort)
        values.httpPort = std::to_string(*options.httpPort);
    values.dhcp = options.dhcp;
    values.inUseCheck = !options.noInUseCheck;
    // Seconds become whole milliseconds by truncation: 2.5 gives 2500 and 0.0015 gives 1. The
    // lambda ignores its size_t argument, so every device gets the same wait. Without the option,
    // settleMs keeps BatchIpValues' own value.
    if (options.settleSeconds) {
        const auto ms = static_cast<int64_t>(*options.settleSeconds * 1000);
        values.settleMs = [ms](size_t) { return ms; };
    }
    return values;
}

// One line per device as it ends: its new address, the addresses skipped for it, or why it
// failed. The settle wait's countdown goes to standard error.
class BatchIpPrinter final : public BatchObserver {
public:
    BatchIpPrinter(const std::vector<DeviceRecord>& devices, std::ostream& out, std::ostream& err)
        : m_devices(devices), m_out(out), m_err(err)
    {
    }
    // DeviceProcessed dereferences m_record, so the record must be set before the run starts;
    // RunBatchIpCommand sets it right after creating the printer.
    void SetRecord(std::shared_ptr<BatchIpRecord> record) { m_record = std::move(record); }

    void DeviceProgress(size_t index, const JobProgress& progress) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_err << AddressText(m_devices[index]) << ": " << progress.step << '\n' << std::flush;
    }
    void Notice(size_t index, const std::string& text) override { DeviceProgress(index, {text, -1}); }
    void DeviceProcessed(size_t index, const Outcome& outcome) override
    {
        const DeviceRecord& device = m_devices[index];
        nlohmann::ordered_json line{{"job", "batch-ip"},
                                    {"mac", MacText(device.mac)},
                                    {"address", AddressText(device)},
                                    {"result", outcome.ok() ? "success" : "failed"}};
        // newAddress appears only when the record holds an address for this device; skipped
        // appears only when addresses were passed over for it.
        if (const auto given = m_record->GivenAddress(index))
            line["newAddress"] = *given;
        const auto skipped = m_record->SkippedBefore(index);
        if (!skipped.empty())
            line["skipped"] = skipped;
        if (!outcome.ok())
            line["reason"] = OutcomeTextUtf8(outcome);
        std::lock_guard<std::mutex> guard(m_lock);
        m_out << JsonLine(line) << '\n' << std::flush;
    }

private:
    const std::vector<DeviceRecord>& m_devices;
    std::shared_ptr<BatchIpRecord> m_record;
    std::ostream& m_out;
    std::ostream& m_err;
    std::mutex m_lock;
};

// The start's questions answered from the options; the tool's reports come to a window of
// tavrin-cli's own.
class CliBatchIpEnvironment final : public BatchIpEnvironment {
public:
    // The environment owns the CliToolAccess built from the link, so the wait loop reaches the
    // tool through tool().
    CliBatchIpEnvironment(const BatchIpOptions& options, ToolLink& link) : m_options(options), m_tool(link) {}

    bool ConfirmLongName() override { return m_options.yes; }
    bool ToolProgramExists() override { return m_tool.ToolProgramExists(); }
    std::shared_ptr<ToolClient> OpenTool() override { return m_tool.Open(); }
    CliToolAccess& tool() { return m_tool; }

private:
    const BatchIpOptions& m_options;
    CliToolAccess m_tool;
};

// The refusal's line on standard error and the exit status.
int Refuse(const JobRefusal& refusal, std::ostream& err)
{
    // Declining the long name gives status 2 with a hint about --yes; needing authentication and
    // an unreachable tool give 1; bad input and out-of-range values fall through to the general
    // message with status 2.
    switch (refusal.kind) {
    case RefusalKind::kDeclined:
        err << "tavrin-cli batch-ip: The device name is too long, which may cause garbled characters (--yes sends "
               "it all the same)\n";
        return kBatchBadInput;
    case RefusalKind::kNeedsAuthentication:
        err << "Please CHECK the authentication\n";
        return 1;
    case RefusalKind::kToolUnreachable:
        err << "tavrin-cli batch-ip: cannot take the tool's reports (no private runtime folder?)\n";
        return 1;
    case RefusalKind::kBadInput:
    case RefusalKind::kOutOfRange:
        break;
    }
    err << "tavrin-cli batch-ip: " << refusal.message << '\n';
    return kBatchBadInput;
}

}  // namespace

int RunBatchIpCommand(const BatchIpOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                      BatchIpCommandWorld world)
{
    std::string error;
    auto list = ReadDevices(options.batch, in, error);
    // Credentials are resolved only when the list was read, so one check of credentials covers
    // both failures.
    const auto credentials = list ? ResolveBatchCredentials(options.batch, error) : std::nullopt;
    if (!credentials) {
        err << "tavrin-cli batch-ip: " << error << '\n';
        return kBatchBadInput;
    }
    // devices is a separate vector returned by HandOverSelected; the plan, the printer and the run
    // all index into this one, not into list->devices.
    const std::vector<DeviceRecord> devices = HandOverSelected(list->devices, true, {});
    CliBatchIpEnvironment environment(options, world.link);
    // The plan receives the heardOn maps converted by HeardOnByMac and AlsoHeardOnByMac, along
    // with the interface names from --interface.
    auto plan = PlanBatchIp(devices, ValuesOf(options, *credentials),
                            {world.network, world.http, world.probe, HeardOnByMac(list->heardOn), options.interfaces,
                             AlsoHeardOnByMac(list->alsoHeardOn)},
                            environment);
    if (plan.refusal)
        return Refuse(*plan.refusal, err);
    // With no refusal, the plan is taken to carry work.
    const BatchIpWork& work = *plan.work;
    auto printer = std::make_shared<BatchIpPrinter>(devices, out, err);
    printer->SetRecord(work.record);
    // One worker, so the devices are worked on one at a time.
    BatchRun run(world.clock, 1);
    if (!run.Start(devices, work.step, work.settle, printer))
        return 1;
    // The deadline is fixed once, after Start: for example, NowMs 10000 with 120 seconds gives
    // 130000.
    const int64_t giveUp = world.clock.NowMs() + static_cast<int64_t>(options.toolWaitSeconds * 1000);
    std::optional<BatchSummary> summary;
    while (!(summary = run.TakeSummary())) {
        // While the tool is open, HandReports with the pump slice takes the place of the sleep.
        if (environment.tool().IsOpen())
            environment.tool().HandReports(run, TOOL_SET_NETWORK, kPumpSliceMs);
        else
            world.clock.SleepMs(kWaitSliceMs);
        // The deadline acts only after the run stops running; the devices still awaiting then fail
        // with kTimedOut, and the loop goes on until TakeSummary yields a summary.
        if (!run.Running() && world.clock.NowMs() > giveUp)
            run.FailAwaiting(Failure(OutcomeCode::kTimedOut, "no report from the maintenance tool"));
    }
    // The tool is closed once the loop ends.
    environment.tool().Close();
    const std::vector<std::string> skipped = work.record->Skipped();
    // The summary's skipped list comes from the record as a whole, not from any single device's
    // line.
    nlohmann::ordered_json line{{"job", "batch-ip"},
                                {"summary",
                                 {{"total", summary->total},
                                  {"updated", summary->succeeded},
                                  {"failed", summary->failed},
                                  {"skipped", skipped}}}};
    out << JsonLine(line) << '\n' << std::flush;
    err << BatchIpSummaryText(summary->succeeded, skipped) << '\n';
    // Skipped addresses do not change the status; only a nonzero failed count gives 1.
    return summary->failed == 0 ? 0 : 1;
}

void AddBatchIpCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<BatchIpOptions>();
    CLI::App* command = app.add_subcommand(
        "batch-ip", "Give every device of a list (the JSON lines of 'scan --json') a consecutive address from --ip "
                    "in list order, as the Batch IP Setting dialog does; an address something already answers at "
                    "is skipped. One JSON result line per device, then a summary line. It broadcasts set commands: "
                    "use it only on a network where that is welcome.");
    AddBatchCommandOptions(command, options->batch);
    command->add_option("--ip", options->startAddress, "The first device's new address (without it: unchanged)");
    command->add_option("--mask", options->mask, "Subnet mask for every device");
    command->add_option("--gateway", options->gateway, "Gateway for every device");
    command->add_option("--http-port", options->httpPort, "HTTP port for every device")->check(CLI::Range(0, 65535));
    command->add_option("--name", options->name, "Device name for every device");
    command->add_flag("--dhcp", options->dhcp, "Addressing mode DHCP (else static)");
    command->add_flag("--auth", options->authenticate,
                      "Send the account (--user and the password) with the settings; the maintenance tool's devices "
                      "need it");
    command->add_flag("--no-in-use-check", options->noInUseCheck,
                      "Hand out addresses without looking whether something answers there");
    command->add_flag("--yes", options->yes, "Send a name longer than the device may show well");
    command->add_option("--interface", options->interfaces,
                        "Send set commands only from this interface (repeatable); without it from where the scan "
                        "heard each device (its heardOn), else from the interfaces a scan uses");
    command
        ->add_option("--settle-seconds", options->settleSeconds,
                     "How long to wait for the devices to take their addresses before the summary (the window's: "
                     "25, or 10 for more than ten devices)")
        ->check(CLI::Range(0.0, 600.0));
    command->add_option("--tool-wait-seconds", options->toolWaitSeconds,
                        "How long the maintenance tool's reports are waited for (120)");
    // The link and the probe are local to the callback and live exactly as long as the
    // RunBatchIpCommand call, which holds them by reference in its world.
    command->callback([options, &exitCode] {
        SystemToolLink link(SystemClock());
        SystemAddressProbe probe;
        exitCode = RunBatchIpCommand(*options, std::cin, std::cout, std::cerr,
                                     {SystemNetwork(), SystemDeviceHttp(), probe, link, SystemClock()});
    });
}
