#include "cli/default_command.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "batch/default_job.h"
#include "batch/firmware_paths.h"
#include "cli/cli_window.h"
#include "features/hand_over.h"

namespace {

constexpr int kPumpSliceMs = 100;

}  // namespace

int RunDefaultCommand(const DefaultCommandOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                      DeviceHttp& http, ToolLink& link, Clock& clock)
{
    std::string error;
    const auto text = ReadDeviceText(options.batch, in, error);
    const auto devices = text ? ParseDeviceLines(*text, error) : std::nullopt;
    const auto credentials = devices ? ResolveBatchCredentials(options.batch, error) : std::nullopt;
    if (!credentials) {
        err << "tavrin-cli default: " << error << '\n';
        return kBatchBadInput;
    }
    if (devices->empty()) {
        err << "tavrin-cli default: no devices\n";
        return kBatchBadInput;
    }
    const bool family = devices->front().modelCode == kModelCodeRecorderFamily;
    if (family && !options.keepNetwork) {
        err << "tavrin-cli default: the recorder family asks \"To keep network setting ?\": give --keep-network "
               "yes or no\n";
        return kBatchBadInput;
    }
    DefaultJobValues values;
    values.credentials = *credentials;
    values.recorderToken = ReadSetting(settings::kRecorderAccessToken);
    const HttpsOption https{options.httpsPort.has_value(), static_cast<uint16_t>(options.httpsPort.value_or(443))};
    const std::vector<DeviceRecord> copies = HandOverSelected(*devices, !family, https);
    if (IsCameraKind(copies.front().deviceKind))
        values.targetType = options.targetType;
    std::unique_ptr<CliWindow> window;
    BatchCommandRun job;
    job.job = "default";
    if (family) {
        values.keepNetwork = *options.keepNetwork == "yes";
        values.toolInstalled = link.ToolProgramExists();
        if (!*values.keepNetwork && values.toolInstalled) {
            window = std::make_unique<CliWindow>(CliWindow::OwnTitle());
            if (!window->Listen()) {
                err << "tavrin-cli default: cannot take the tool's reports (no private runtime folder?)\n";
                return 1;
            }
            values.tool = std::make_shared<ToolClient>(link, window->title(), window->title());
            const int64_t giveUp = clock.NowMs() + static_cast<int64_t>(options.toolWaitSeconds * 1000);
            job.whileWaiting = [&window, &clock, giveUp](BatchRun& run) {
                window->Pump(kPumpSliceMs);
                for (const WindowMessageFrame& frame : window->Take()) {
                    const auto result = frame.code == TOOL_SET_DEFAULT ? DecodeToolResult(frame.payload) : std::nullopt;
                    if (!result)
                        continue;
                    uint8_t mac[6];
                    std::copy(result->mac.begin(), result->mac.end(), mac);
                    run.Report(mac, result->status);
                }
                if (clock.NowMs() > giveUp)
                    run.FailAwaiting(Failure(OutcomeCode::kTimedOut, "no report from the maintenance tool"));
            };
        }
    }
    DefaultWork work = MakeDefaultWork(http, values);
    job.step = std::move(work.step);
    job.settle = std::move(work.settle);
    const int status = RunBatchCommand(copies, std::move(job), clock, out, err);
    if (values.tool)
        values.tool->Close();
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
                     "The recorder family's question \"To keep network setting ?\": yes or no")
        ->check(CLI::IsMember({"yes", "no"}));
    command
        ->add_option("--https-port", options->httpsPort,
                     "As the window's HTTPS option: cameras and recorders over HTTPS on this port")
        ->check(CLI::Range(1, 65535));
    command->callback([options, &exitCode] {
        SystemToolLink link(SystemClock());
        exitCode = RunDefaultCommand(*options, std::cin, std::cout, std::cerr, SystemDeviceHttp(), link, SystemClock());
    });
}
