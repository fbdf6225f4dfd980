/*
 * Runs the default subcommand, the factory-reset job. RunDefaultCommand reads the devices and
 * credentials, makes hand-over copies, and asks PlanDefault for a plan through
 * CliDefaultEnvironment. The environment answers the keep-network question from the option and
 * opens the tool on demand. If planning opened the tool, a whileWaiting hook pumps its reports
 * into the run until a deadline. The tool is closed once the run returns.
 */
#include "cli/default_command.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "batch/default_plan.h"
#include "batch/firmware_paths.h"
#include "cli/cli_tool_access.h"
#include "features/hand_over.h"

namespace {

// Each whileWaiting call blocks for up to this many milliseconds waiting for tool reports.
constexpr int kPumpSliceMs = 100;

// The start's question answered from --keep-network; the tool's reports come to a window of
// tavrin-cli's own.
class CliDefaultEnvironment final : public DefaultEnvironment {
public:
    CliDefaultEnvironment(const DefaultCommandOptions& options, ToolLink& link) : m_options(options), m_tool(link) {}

    // Unset means the question is unanswered; the accepted values are limited to yes and no at
    // parsing, so anything but "yes" here is "no".
    std::optional<bool> KeepNetwork() override
    {
        if (!m_options.keepNetwork)
            return std::nullopt;
        return *m_options.keepNetwork == "yes";
    }
    bool ToolProgramExists() override { return m_tool.ToolProgramExists(); }
    std::shared_ptr<ToolClient> OpenTool() override { return m_tool.Open(); }
    CliToolAccess& tool() { return m_tool; }

private:
    // Held by reference: the environment is a local of RunDefaultCommand and must not outlive the
    // options.
    const DefaultCommandOptions& m_options;
    CliToolAccess m_tool;
};

int Refuse(const JobRefusal& refusal, std::ostream& err)
{
    switch (refusal.kind) {
    // An unanswered keep-network question is a usage error, so the hint names the option.
    case RefusalKind::kDeclined:
        err << "tavrin-cli default: " << refusal.message << ": give --keep-network yes or no\n";
        return kBatchBadInput;
    case RefusalKind::kToolUnreachable:
        // The tool's report window could not listen; this is exit code 1, not bad input.
        err << "tavrin-cli default: cannot take the tool's reports (no private runtime folder?)\n";
        return 1;
    default:
        err << "tavrin-cli default: " << refusal.message << '\n';
        return kBatchBadInput;
    }
}

}  // namespace

int RunDefaultCommand(const DefaultCommandOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                      DeviceHttp& http, ToolLink& link, Clock& clock)
{
    std::string error;
    const auto text = ReadDeviceText(options.batch, in, error);
    // Each stage runs only if the previous one succeeded, so error holds the first failure's
    // reason and a null credentials covers all three.
    const auto devices = text ? ParseDeviceLines(*text, error) : std::nullopt;
    const auto credentials = devices ? ResolveBatchCredentials(options.batch, error) : std::nullopt;
    if (!credentials) {
        err << "tavrin-cli default: " << error << '\n';
        return kBatchBadInput;
    }
    // As the window hands them over: the HTTPS kinds' ports are remapped unless the first
    // device is of the recorder family.
    const bool firstOfFamily = !devices->empty() && devices->front().modelCode == kModelCodeRecorderFamily;
    const HttpsOption https{options.httpsPort.has_value(), static_cast<uint16_t>(options.httpsPort.value_or(443))};
    const std::vector<DeviceRecord> copies = HandOverSelected(*devices, !firstOfFamily, https);
    DefaultJobValues values;
    values.credentials = *credentials;
    values.recorderToken = ReadSetting(settings::kRecorderAccessToken);
    values.targetType = options.targetType;
    CliDefaultEnvironment environment(options, link);
    auto plan = PlanDefault(copies, std::move(values), http, environment);
    if (plan.refusal)
        return Refuse(*plan.refusal, err);
    BatchCommandRun job;
    job.job = "default";
    job.step = std::move(plan.work->step);
    job.settle = std::move(plan.work->settle);
    // The tool is open only if planning called OpenTool and the window could listen; otherwise no
    // hook waits for reports.
    if (environment.tool().IsOpen()) {
        // The deadline is fixed once before the run; with the default 300 seconds it is 300000 ms
        // after now.
        const int64_t giveUp = clock.NowMs() + static_cast<int64_t>(options.toolWaitSeconds * 1000);
        // The hook captures environment and clock by reference; both outlive RunBatchCommand,
        // which returns before they go.
        job.whileWaiting = [&environment, &clock, giveUp](BatchRun& run) {
            environment.tool().HandReports(run, TOOL_SET_DEFAULT, kPumpSliceMs);
            if (clock.NowMs() > giveUp)
                run.FailAwaiting(Failure(OutcomeCode::kTimedOut, "no report from the maintenance tool"));
        };
    }
    const int status = RunBatchCommand(copies, std::move(job), clock, out, err);
    // Closed whatever the status, after the last whileWaiting call.
    environment.tool().Close();
    return status;
}

void AddDefaultCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<DefaultCommandOptions>();
    CLI::App* command = app.add_subcommand(
        "default", "Reset every device of a list (the JSON lines of 'scan --json') to its factory settings, one "
                   "after the other: one JSON result line per device, progress on standard error.");
    AddBatchCommandOptions(command, options->batch);
    command
        ->add_option("--target-type", options->targetType,
                     "Cameras: 1 the camera, 2 its AI device (port 8592), 3 both (two stages; waits for the "
                     "device to come back)")
        ->check(CLI::Range(1, 3));
    command
        ->add_option("--keep-network", options->keepNetwork,
                     "The recorder family's question \"To keep network setting ?\": yes or no; required when the "
                     "list holds a recorder-family device")
        ->check(CLI::IsMember({"yes", "no"}));
    command
        ->add_option("--https-port", options->httpsPort,
                     "As the window's HTTPS option: cameras and recorders over HTTPS on this port")
        ->check(CLI::Range(1, 65535));
    command->callback([options, &exitCode] {
        // The tool link is built per run, inside the callback, and dies with it.
        SystemToolLink link(SystemClock());
        exitCode = RunDefaultCommand(*options, std::cin, std::cout, std::cerr, SystemDeviceHttp(), link, SystemClock());
    });
}
