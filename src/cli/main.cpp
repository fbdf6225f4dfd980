// tavrin-cli: the scanner's core without a window, for installers who script and for tests.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/account_command.h"
#include "cli/apply_command.h"
#include "cli/batch_ip_command.h"
#include "cli/clock_switch_commands.h"
#include "cli/decode_command.h"
#include "cli/default_command.h"
#include "cli/device_key_command.h"
#include "cli/firmware_command.h"
#include "cli/http_get_command.h"
#include "cli/message_command.h"
#include "cli/onvif_command.h"
#include "cli/scan_command.h"
#include "cli/set_command_command.h"
#include "cli/tool_command.h"
#include "cli/zeph_commands.h"
#include "docs/program_manuals.h"

namespace {

// Exit status for any command line that CLI11 refuses, the same 2 that each command returns for
// bad input.
constexpr int kBadUsage = 2;

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Tavrin command line: find and configure network video devices without a window."};
    // Exactly one subcommand must be named, so a bare tavrin-cli is a parse error and ends with
    // kBadUsage.
    app.require_subcommand(1);
    AddProgramInformation(app, "tavrin-cli", CliManualText());
    // Each Add*Command callback captures this by reference and writes the status of the one
    // command that ran; the callbacks run inside app.parse, while this variable is still alive.
    int exitCode = 0;
    AddDecodeCommand(app, exitCode);
    AddSetCommandCommand(app, exitCode);
    AddScanCommand(app, exitCode);
    AddApplyCommand(app, exitCode);
    AddHttpGetCommand(app, exitCode);
    AddOnvifCommand(app, exitCode);
    AddMessageCommand(app, exitCode);
    AddToolCommand(app, exitCode);
    AddDeviceKeyCommand(app, exitCode);
    AddFirmwareCommand(app, exitCode);
    AddDefaultCommand(app, exitCode);
    AddZephCommands(app, exitCode);
    AddAccountCommand(app, exitCode);
    AddClockSwitchCommands(app, exitCode);
    AddBatchIpCommand(app, exitCode);
    InstallDeviceKeyWarnings(std::cerr);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help or the error text and returns 0 for a help request; every other
        // parse failure becomes 2, whatever code CLI11 chose for it.
        const int code = app.exit(e);
        return code == 0 ? 0 : kBadUsage;
    }
    return exitCode;
}
