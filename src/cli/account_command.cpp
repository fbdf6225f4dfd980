/*
 * Runs the account subcommand. It reads and parses the device list, resolves the recorders' login
 * and the new password, fills the account values from the stored settings and the options, and
 * asks MakeAccountWork for a step. A refused user name or password ends the command before the
 * run; otherwise RunBatchCommand carries the step over copies of the devices. AddAccountCommand
 * registers the options and calls RunAccountCommand with the system's HTTP and clock.
 */
#include "cli/account_command.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>

#include "batch/account_settings.h"
#include "comm/utf8.h"
#include "features/hand_over.h"
#include "platform/terminal.h"

namespace {

// The new password: from its option, TAVRIN_NEW_PASSWORD or the terminal; never the device
// password's sources.
std::optional<std::string> NewPassword(const AccountCommandOptions& options, std::string& error)
{
    // With no option, no variable and no terminal to prompt on, the command fails here with a
    // message naming every way to give the password.
    if (!PasswordGiven(options.newPassword) && std::getenv(kNewPasswordVariable) == nullptr &&
        !StandardInputIsTerminal()) {
        error = std::string("the new password is needed: give it with --new-password-file, ") + kNewPasswordVariable +
                ", --ask-new-password or --new-password";
        return std::nullopt;
    }
    return ResolvePassword(options.newPassword,
                           PasswordRule{kNewPasswordVariable, true, true, "New account password: "}, error);
}

std::string RefusalText(const AccountWork& work)
{
    // A refused user name takes precedence; every other refusal is reported as a password problem.
    if (work.refusal == AccountRefusal::kInvalidUserName)
        return "Invalid user name! Please check user name length and valid character";
    std::string text = "Invalid password! Please check password length and valid character";
    if (work.refusal == AccountRefusal::kPasswordBreaksRecorderCommand)
        text += std::string(": \"") + work.refusedCharacter + "\" (the recorders would read it as a separator)";
    return text;
}

}  // namespace

int RunAccountCommand(const AccountCommandOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                      DeviceHttp& http, Clock& clock)
{
    std::string error;
    // Each step runs only when the one before it succeeded, so error holds the first failure's
    // message, and a missing password below also covers a bad list or login.
    const auto text = ReadDeviceText(options.batch, in, error);
    const auto devices = text ? ParseDeviceLines(*text, error) : std::nullopt;
    const auto login = devices ? ResolveBatchCredentials(options.batch, error) : std::nullopt;
    const auto password = login ? NewPassword(options, error) : std::nullopt;
    if (!password) {
        err << "tavrin-cli account: " << error << '\n';
        return kBatchBadInput;
    }
    // devices is certain to hold a value here, since the password step ran only after it.
    if (devices->empty()) {
        err << "tavrin-cli account: no devices\n";
        return kBatchBadInput;
    }
    AccountJobValues values = AccountValuesFromSettings();
    values.user = Utf8ToUtf16(options.newUser);
    values.password = Utf8ToUtf16(*password);
    values.complexPassword = !options.noComplex;
    // CLI::Range keeps the value in 0 to 2 before this cast.
    values.firmware = static_cast<RecorderFirmware>(options.firmwareGeneration);
    values.recorderLogin = *login;
    // Without --https-port the option is off; 443 is only the port it carries.
    const HttpsOption https{options.httpsPort.has_value(), static_cast<uint16_t>(options.httpsPort.value_or(443))};
    const std::vector<DeviceRecord> copies = HandOverSelected(*devices, true, https);
    AccountWork work = MakeAccountWork(http, copies, std::move(values));
    // Checked before the run, so a refused name or password sends nothing to any device.
    if (work.refusal != AccountRefusal::kNone) {
        err << "tavrin-cli account: " << RefusalText(work) << " (nothing was sent)\n";
        return kBatchBadInput;
    }
    BatchCommandRun job;
    job.job = "account";
    job.step = std::move(work.step);
    return RunBatchCommand(copies, std::move(job), clock, out, err);
}

void AddAccountCommand(CLI::App& app, int& exitCode)
{
    // Held by a shared pointer so the parsed values outlive this function for the callback.
    auto options = std::make_shared<AccountCommandOptions>();
    CLI::App* command = app.add_subcommand(
        "account",
        "Give devices fresh out of the box their first account (the JSON lines of 'scan --json'), one after the "
        "other: one JSON result line per device (reason No Response, Not Support, Set Ever or Set Failed). The new "
        "password may also come from "
        "TAVRIN_NEW_PASSWORD; --user and the password options are the recorders' login.");
    AddBatchCommandOptions(command, options->batch);
    command->add_option("--new-user", options->newUser, "The new account's user name")->required();
    AddPasswordOptions(command, options->newPassword, "new-password", "new account password");
    command->add_flag("--no-complex", options->noComplex,
                      "Accept a password that is not complex (at least three kinds of characters)");
    command
        ->add_option("--firmware-generation", options->firmwareGeneration,
                     "Recorders: 2 firmware 7728 or later (default), 1 7593 or later, 0 before 7593")
        ->check(CLI::Range(0, 2));
    command
        ->add_option("--https-port", options->httpsPort,
                     "As the window's HTTPS option: cameras and recorders over HTTPS on this port")
        ->check(CLI::Range(1, 65535));
    // Runs after parsing, and the exit code comes back through exitCode.
    command->callback([options, &exitCode] {
        exitCode = RunAccountCommand(*options, std::cin, std::cout, std::cerr, SystemDeviceHttp(), SystemClock());
    });
}
