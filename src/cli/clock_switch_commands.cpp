/*
 * Registers the time, osd and sddp subcommands and runs each as a batch job. Each Run function
 * reads the device list and credentials through ReadBatchInput and builds its job's step. It then
 * passes the devices to RunJob, which wraps them in a BatchCommandRun for RunBatchCommand. Only
 * time first makes hand-over copies of the devices with the HTTPS option. osd and sddp read their
 * value from a pair of flags, exactly one of which must be given.
 */
#include "cli/clock_switch_commands.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "batch/osd_switch_job.h"
#include "batch/sddp_switch_job.h"
#include "features/hand_over.h"

namespace {

// Sets only the job name and step; the other BatchCommandRun fields keep their defaults.
int RunJob(const char* name, const std::vector<DeviceRecord>& devices, BatchStepWork step, Clock& clock,
           std::ostream& out, std::ostream& err)
{
    BatchCommandRun job;
    job.job = name;
    job.step = std::move(step);
    return RunBatchCommand(devices, std::move(job), clock, out, err);
}

}  // namespace

int RunTimeCommand(const TimeCommandOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                   DeviceHttp& http, TimeAdjustValues values, Clock& clock)
{
    const auto input = ReadBatchInput("time", options.batch, in, err);
    // ReadBatchInput has already written the reason to err.
    if (!input)
        return kBatchBadInput;
    // The port is range-checked to 1..65535 at parsing, so the cast cannot truncate; without the
    // option the port is 443 and the flag is false.
    const HttpsOption https{options.httpsPort.has_value(), static_cast<uint16_t>(options.httpsPort.value_or(443))};
    // The second argument is true whatever the first device is, where the default command passes
    // false for a recorder-family first device.
    const std::vector<DeviceRecord> copies = HandOverSelected(input->devices, true, https);
    // The credentials go into the time values because TimeAdjustStep takes them there rather than
    // as a separate argument.
    values.credentials = input->credentials;
    return RunJob("time", copies, TimeAdjustStep(http, std::move(values)), clock, out, err);
}

int RunOsdCommand(const BatchCommandOptions& options, bool show, std::istream& in, std::ostream& out, std::ostream& err,
                  DeviceHttp& http, Clock& clock)
{
    const auto input = ReadBatchInput("osd", options, in, err);
    if (!input)
        return kBatchBadInput;
    // osd and sddp send the devices as read, without hand-over copies or an HTTPS option.
    return RunJob("osd", input->devices, OsdSwitchStep(http, input->credentials, show), clock, out, err);
}

int RunSddpCommand(const BatchCommandOptions& options, bool enable, std::istream& in, std::ostream& out,
                   std::ostream& err, DeviceHttp& http, Clock& clock)
{
    const auto input = ReadBatchInput("sddp", options, in, err);
    if (!input)
        return kBatchBadInput;
    return RunJob("sddp", input->devices, SddpSwitchStep(http, input->credentials, enable), clock, out, err);
}

namespace {

// One of two flags names the value; neither or both is a usage error.
struct OnOff {
    bool on = false;
    bool off = false;
};

void AddOnOff(CLI::App* command, OnOff& value, const char* on, const char* off, const char* onHelp, const char* offHelp)
{
    CLI::Option_group* group = command->add_option_group("value", "Exactly one of the two");
    // Only the "on" field is read later, so --hide or --disable simply leaves it false.
    group->add_flag(on, value.on, onHelp);
    group->add_flag(off, value.off, offHelp);
    // Exactly one member of the group must be given; CLI11 rejects neither or both before the
    // callback runs.
    group->require_option(1);
}

}  // namespace

void AddClockSwitchCommands(CLI::App& app, int& exitCode)
{
    // The options live in a shared_ptr because CLI11 writes into their fields while parsing and
    // the callbacks read them after this function has returned.
    auto time = std::make_shared<TimeCommandOptions>();
    CLI::App* timeCommand = app.add_subcommand(
        "time", "Set the clock of every device of a list (the JSON lines of 'scan --json') to this computer's time, "
                "one after the other; the run stops at the first device that fails. Recorders get the time-zone "
                "area of TimeZoneIDTable.ini in the data folder, by the region of LC_ALL, LC_TIME or LANG.");
    AddBatchCommandOptions(timeCommand, time->batch);
    timeCommand
        ->add_option("--https-port", time->httpsPort,
                     "As the window's HTTPS option: cameras and recorders over HTTPS on this port")
        ->check(CLI::Range(1, 65535));
    // exitCode is captured by reference, so the caller's int must outlive the parse that runs this
    // callback.
    timeCommand->callback([time, &exitCode] {
        exitCode = RunTimeCommand(*time, std::cin, std::cout, std::cerr, SystemDeviceHttp(),
                                  SystemTimeAdjustValues(SystemClock()), SystemClock());
    });

    auto osd = std::make_shared<BatchCommandOptions>();
    auto osdValue = std::make_shared<OnOff>();
    CLI::App* osdCommand = app.add_subcommand(
        "osd", "Show or hide the title, time and date overlay of the recorder family's devices (model 9986) of a "
               "list (the JSON lines of 'scan --json'); other devices are counted without a request.");
    AddBatchCommandOptions(osdCommand, *osd);
    AddOnOff(osdCommand, *osdValue, "--show", "--hide", "Show the overlay", "Hide the overlay");
    osdCommand->callback([osd, osdValue, &exitCode] {
        exitCode = RunOsdCommand(*osd, osdValue->on, std::cin, std::cout, std::cerr, SystemDeviceHttp(), SystemClock());
    });

    auto sddp = std::make_shared<BatchCommandOptions>();
    auto sddpValue = std::make_shared<OnOff>();
    CLI::App* sddpCommand = app.add_subcommand(
        "sddp", "Enable or disable the SDDP broadcast of the cameras of a list (the JSON lines of 'scan --json'); "
                "models without SDDP are counted without a request.");
    AddBatchCommandOptions(sddpCommand, *sddp);
    AddOnOff(sddpCommand, *sddpValue, "--enable", "--disable", "Enable SDDP broadcast", "Disable SDDP broadcast");
    sddpCommand->callback([sddp, sddpValue, &exitCode] {
        exitCode =
            RunSddpCommand(*sddp, sddpValue->on, std::cin, std::cout, std::cerr, SystemDeviceHttp(), SystemClock());
    });
}
