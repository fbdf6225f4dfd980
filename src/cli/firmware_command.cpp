/*
 * Runs the firmware subcommand, which uploads a file to each listed device. RunFirmwareCommand
 * checks the kind and the file, then reads the devices and credentials. The first device's model
 * decides the route for the whole list: the maintenance tool through RunToolJobs, or
 * FirmwareUploadStep run by RunBatchCommand with several workers. Only the second route makes
 * hand-over copies with the HTTPS option.
 */
#include "cli/firmware_command.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "batch/firmware_job.h"
#include "cli/tool_command.h"
#include "comm/utf8.h"
#include "features/hand_over.h"

namespace {

// Maps the word to a kind; any other word, such as "Camera", gives nullopt.
std::optional<FirmwareKind> KindOf(const std::string& word)
{
    if (word == "camera")
        return FirmwareKind::Camera;
    if (word == "ai")
        return FirmwareKind::Ai;
    if (word == "config")
        return FirmwareKind::ConfigureParameter;
    return std::nullopt;
}

// The device text is passed on unparsed as the tool command's input, so it reads the same lines
// again; only the credentials and file go to the tool.
int RunThroughTool(const FirmwareCommandOptions& options, const BatchCredentials& credentials,
                   const std::string& devices, std::ostream& out, std::ostream& err, Clock& clock)
{
    ToolCommandOptions tool;
    // The credentials are held as UTF-16 and converted for the tool command's string options.
    tool.user = Utf16ToUtf8(credentials.user);
    tool.password = Utf16ToUtf8(credentials.password);
    tool.file = options.file;
    std::istringstream in(devices);
    return RunToolJobs(TOOL_FW_UPDATE, tool, in, out, err, clock);
}

}  // namespace

int RunFirmwareCommand(const FirmwareCommandOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                       DeviceHttp& http, Clock& clock)
{
    const auto kind = KindOf(options.kind);
    // --kind is not restricted at parsing, so it is checked here.
    if (!kind) {
        err << "tavrin-cli firmware: --kind must be camera, ai or config\n";
        return kBatchBadInput;
    }
    std::error_code ignored;
    // The error_code overload keeps a missing or inaccessible path from throwing; it just fails
    // the check.
    if (!std::filesystem::is_regular_file(options.file, ignored)) {
        err << "tavrin-cli firmware: " << options.file << " is not a readable file\n";
        return kBatchBadInput;
    }
    std::string error;
    const auto text = ReadDeviceText(options.batch, in, error);
    const auto devices = text ? ParseDeviceLines(*text, error) : std::nullopt;
    const auto credentials = devices ? ResolveBatchCredentials(options.batch, error) : std::nullopt;
    if (!credentials) {
        err << "tavrin-cli firmware: " << error << '\n';
        return kBatchBadInput;
    }
    // Unlike the other commands, an empty list is refused, since the route below depends on its
    // first device.
    if (devices->empty()) {
        err << "tavrin-cli firmware: no devices\n";
        return kBatchBadInput;
    }
    // The model of the first device decides the route for the whole list.
    if (FirmwareUsesTool(devices->front().modelCode))
        return RunThroughTool(options, *credentials, *text, out, err, clock);
    // The copies the window hands over: the model class as the device kind, and with the
    // HTTPS option the HTTPS kinds on its port.
    const HttpsOption https{options.httpsPort.has_value(), static_cast<uint16_t>(options.httpsPort.value_or(443))};
    const std::vector<DeviceRecord> copies = HandOverSelected(*devices, true, https);
    FirmwareJobValues values;
    values.credentials = *credentials;
    values.filePath = options.file;
    values.kind = *kind;
    values.encrypted = options.encrypted;
    BatchCommandRun job;
    job.job = "firmware";
    // Runs several devices at a time, unlike the one-after-another commands.
    job.workers = kFirmwareWorkers;
    job.step = FirmwareUploadStep(http, values);
    return RunBatchCommand(copies, std::move(job), clock, out, err);
}

void AddFirmwareCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<FirmwareCommandOptions>();
    CLI::App* command = app.add_subcommand(
        "firmware", "Upload a firmware, AI plug-in or configuration file to every device of a list (the JSON lines "
                    "of 'scan --json'), six at a time: one JSON result line per device, progress on standard error.");
    command->add_option("FILE", options->file, "The file to upload")->required();
    AddBatchCommandOptions(command, options->batch);
    command->add_option("--kind", options->kind, "What the file is: camera (firmware), ai or config");
    command->add_flag("--encrypted", options->encrypted, "The file is encrypted");
    command
        ->add_option("--https-port", options->httpsPort,
                     "As the window's HTTPS option: cameras and recorders over HTTPS on this port")
        ->check(CLI::Range(1, 65535));
    command->callback([options, &exitCode] {
        exitCode = RunFirmwareCommand(*options, std::cin, std::cout, std::cerr, SystemDeviceHttp(), SystemClock());
    });
}
