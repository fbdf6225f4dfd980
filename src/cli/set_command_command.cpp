/*
 * Builds the SQ610 set command that changes one device's network settings, then prints it as hex
 * or broadcasts it on the local network. AddSetCommandCommand binds the options into a shared
 * SetCommandRequest. Its callback resolves the device and PPPoE passwords into that request, then
 * calls RunSetCommand. RunSetCommand first checks every change with ChangesFromRequest, then takes
 * the target from --mac, --flags and --model-code or from one JSON line on standard input, and
 * only then builds the command. Sending is refused when LookAlikeRefusal gives a reason, and the
 * source addresses come either from --interface or from where a scan heard the device.
 */
#include "cli/set_command_command.h"

#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/password_options.h"
#include "comm/byte_input.h"
#include "comm/code_pages.h"
#include "comm/ip_addr.h"
#include "discovery/sq610/sq610_sender.h"
#include "discovery/store/heard_on_conflict.h"
#include "discovery/store/record_json.h"

namespace {

// The limit handed to ReadInput for the single standard-input line that describes the target
// device.
constexpr size_t kMaxJsonLine = 64 * 1024;

// Converts option text from UTF-8 to the UTF-16 form that the changes hold.
std::u16string Wide(const std::string& utf8)
{
    std::u16string wide;
    TextToCString(utf8.c_str(), wide, true);
    return wide;
}

// An option that was not given stays absent instead of becoming an empty string.
std::optional<std::u16string> WideOrNothing(const std::optional<std::string>& utf8)
{
    return utf8 ? std::optional<std::u16string>(Wide(*utf8)) : std::nullopt;
}

// A missing option succeeds and leaves out untouched. A given one must parse as dotted IPv4,
// otherwise the error names the option and its text, for example "--ip 'abc' is not a dotted IPv4
// address".
bool TakeAddress(const char* what, const std::optional<std::string>& text, std::optional<std::array<uint8_t, 4>>& out,
                 std::string& error)
{
    if (!text)
        return true;
    const auto bytes = ParseIpv4(*text);
    if (!bytes) {
        error = std::string(what) + " '" + *text + "' is not a dotted IPv4 address";
        return false;
    }
    out = *bytes;
    return true;
}

// The range is checked before the narrowing cast, so the uint16_t can never wrap. Port 0 is
// refused, and so is 70000, which gives "--http-port 70000 is not between 1 and 65535".
bool TakePort(const char* what, const std::optional<int>& port, std::optional<uint16_t>& out, std::string& error)
{
    if (!port)
        return true;
    if (*port < 1 || *port > 65535) {
        error = std::string(what) + " " + std::to_string(*port) + " is not between 1 and 65535";
        return false;
    }
    out = static_cast<uint16_t>(*port);
    return true;
}

// Only these three lowercase words are known. "Static" or an empty string gives nothing, which
// ChangesFromRequest reports as a bad --mode.
std::optional<AddressingMode> ParseMode(const std::string& mode)
{
    if (mode == "static")
        return AddressingMode::Static;
    if (mode == "dhcp")
        return AddressingMode::Dhcp;
    if (mode == "pppoe")
        return AddressingMode::Pppoe;
    return std::nullopt;
}

// The device named by the options or by the line on standard input, and where a scan heard it
// when the line tells (its "heardOn" and the other places of its "interfaceConflict").
std::optional<DeviceRecord> Target(const SetCommandRequest& request, std::optional<HeardOn>& heardOn,
                                   std::vector<HeardOn>& alsoHeardOn, std::string& error)
{
    // Without --mac the target must come from standard input ("-"), read as one line no longer
    // than kMaxJsonLine.
    if (!request.mac) {
        const auto line = ReadInput("-", std::cin, kMaxJsonLine, error);
        if (!line)
            return std::nullopt;
        // heardOn and alsoHeardOn are read from the line even when the target fails to parse. The
        // caller uses them only when a target came back.
        auto target = TargetFromJson(*line, error);
        if (!target)
            error = "the device on standard input: " + error;
        heardOn = HeardOnFromJson(*line);
        alsoHeardOn = AlsoHeardOnFromJson(*line);
        return target;
    }
    // The record is value-initialised, so every field except mac, flags and modelCode is zero for
    // a target given by options.
    DeviceRecord target{};
    if (!ParseMac(*request.mac, target.mac)) {
        error = "--mac '" + *request.mac + "' is not a MAC address of twelve hex digits";
        return std::nullopt;
    }
    target.flags = request.flags;
    target.modelCode = request.modelCode;
    return target;
}

// Returns 2 for usage or input errors, 1 when nothing was sent, and 0 once the command has been
// printed or sent.
int RunSetCommand(const SetCommandRequest& request)
{
    // This catches the case where neither flag is given. CLI11's excludes, set in
    // AddSetCommandCommand, already rejects both at parse time.
    if (request.print == request.send) {
        std::cerr << "tavrin-cli set-command: give --print to show the command or --send to send it\n";
        return 2;
    }
    std::string error;
    const auto changes = ChangesFromRequest(request, error);
    std::optional<HeardOn> heardOn;
    std::vector<HeardOn> alsoHeardOn;
    // The target is only looked for once the changes are valid, so a malformed option fails
    // without waiting on standard input. Either failure leaves its message in error.
    const auto target = changes ? Target(request, heardOn, alsoHeardOn, error) : std::nullopt;
    if (!changes || !target) {
        std::cerr << "tavrin-cli set-command: " << error << '\n';
        return 2;
    }
    const Sq610Command command = BuildSetCommand(*target, *changes);
    // The command carries the device password and the PPPoE password as they are: it goes to
    // standard output only when asked, and a command that is sent is never shown as well.
    if (request.print) {
        std::cout << HexLower(command.data(), command.size()) << '\n';
        return 0;
    }
    // The refusal check runs only on the --send path, before any source address is chosen. A
    // non-empty reason means nothing is sent and the exit code is 1.
    if (const std::string refusal = LookAlikeRefusal(heardOn, alsoHeardOn, request.interfaces); !refusal.empty()) {
        std::cerr << "tavrin-cli set-command: nothing sent: " << refusal << " (--interface)\n";
        return 1;
    }
    // Without --interface, the addresses follow where the scan heard the device. heardOn is empty
    // when the target came from --mac.
    const std::vector<Ipv4> from = request.interfaces.empty() ? SetCommandSourceAddresses(SystemNetwork(), heardOn)
                                                              : LocalIpv4Addresses(SystemNetwork(), request.interfaces);
    // sent counts the local addresses the broadcast went out from. Zero is a failure even if some
    // addresses were chosen.
    const int sent = BroadcastSetCommand(SystemNetwork(), command, from);
    if (sent == 0) {
        std::cerr << "tavrin-cli set-command: could not send from any local IPv4 address\n";
        return 1;
    }
    // The report goes to standard error, so standard output stays empty on the --send path.
    std::cerr << "sent from " << sent << " local address" << (sent == 1 ? "" : "es") << '\n';
    return 0;
}

}  // namespace

// The checks run in order: addresses, ports, new MAC, then mode. The first one that fails returns,
// with error set by that check alone. Fields whose option was not given stay unset.
std::optional<SetCommandChanges> ChangesFromRequest(const SetCommandRequest& request, std::string& error)
{
    SetCommandChanges changes;
    if (!TakeAddress("--ip", request.ipv4Address, changes.ipv4Address, error) ||
        !TakeAddress("--mask", request.subnetMask, changes.subnetMask, error) ||
        !TakeAddress("--gateway", request.gateway, changes.gateway, error) ||
        !TakePort("--http-port", request.httpPort, changes.httpPort, error) ||
        !TakePort("--udp-port", request.udpToolPort, changes.udpToolPort, error))
        return std::nullopt;
    if (request.newMac) {
        std::array<uint8_t, 6> mac{};
        if (!ParseMac(*request.newMac, mac.data())) {
            error = "--new-mac '" + *request.newMac + "' is not a MAC address of twelve hex digits";
            return std::nullopt;
        }
        changes.newMac = mac;
    }
    const auto mode = ParseMode(request.mode);
    if (!mode) {
        error = "--mode must be static, dhcp or pppoe";
        return std::nullopt;
    }
    changes.mode = *mode;
    // The texts are converted only after every check has passed.
    changes.name = WideOrNothing(request.name);
    changes.pppoeAccount = WideOrNothing(request.pppoeAccount);
    changes.pppoePassword = WideOrNothing(request.pppoePassword);
    changes.authUser = WideOrNothing(request.user);
    changes.authPassword = WideOrNothing(request.password);
    changes.modelCode = request.newModelCode;
    return changes;
}

// The request and both password holders are shared_ptrs captured by the callback. This keeps them
// alive after this function returns, until CLI11 runs the callback after parsing.
void AddSetCommandCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<SetCommandRequest>();
    SetCommandRequest& r = *options;
    CLI::App* command = app.add_subcommand(
        "set-command",
        "Build the 512-byte SQ610 set command that changes one device's network settings and print it as hex. "
        "The device is given by --mac, --flags and --model-code, or as one line of 'decode' output on "
        "standard input.");
    command->add_option("--mac", r.mac, "MAC address of the target device");
    command->add_option("--flags", r.flags, "Flags of the target's record (how it reported its name)");
    command->add_option("--model-code", r.modelCode, "Model code of the target device");
    command->add_option("--name", r.name, "New device name (UTF-8)");
    command->add_option("--ip", r.ipv4Address, "New IPv4 address");
    command->add_option("--mask", r.subnetMask, "New subnet mask");
    command->add_option("--gateway", r.gateway, "New default gateway");
    command->add_option("--http-port", r.httpPort, "New HTTP port");
    command->add_option("--udp-port", r.udpToolPort, "New UDP tool port");
    command->add_option("--pppoe-account", r.pppoeAccount, "New PPPoE account");

    command->add_option("--new-model-code", r.newModelCode, "New model code text");
    command->add_option("--new-mac", r.newMac, "New MAC address");
    // The PPPoE password is not bound to r.pppoePassword here. It is resolved in the callback and
    // copied in only when present.
    auto pppoePassword = std::make_shared<PasswordOptions>();
    AddPasswordOptions(command, *pppoePassword, "pppoe-password", "New PPPoE password");
    command->add_option("--user", r.user, "User name the device checks the command against");
    auto password = std::make_shared<PasswordOptions>();
    AddPasswordOptions(command, *password, "password",
                       "Password the device checks the command against (else $TAVRIN_PASSWORD with --user)");
    // capture_default_str makes the help show the preset "static" as the default.
    command->add_option("--mode", r.mode, "Addressing mode: static, dhcp or pppoe")->capture_default_str();
    CLI::Option* print =
        command->add_flag("--print", r.print, "Print the command as hex (it holds the passwords as they are)");
    CLI::Option* send = command->add_flag(
        "--send", r.send,
        "Broadcast the command, which the device named by its MAC takes: from where a scan heard the device (the "
        "heardOn of a 'scan --json' line on standard input), else from the interfaces a scan uses");
    print->excludes(send);
    command->add_option("--interface", r.interfaces,
                        "With --send: send from this interface instead (repeatable; a VPN or container interface "
                        "named here is used)");
    command->callback([options, password, pppoePassword, &exitCode] {
        std::string error;
        // The third argument passes whether --user was given, since the device password falls back
        // to $TAVRIN_PASSWORD only together with --user. A failure exits 2 before RunSetCommand
        // runs.
        const auto passwords = ResolveSetCommandPasswords(*password, *pppoePassword, options->user.has_value(), error);
        if (!passwords) {
            std::cerr << "tavrin-cli set-command: " << error << '\n';
            exitCode = 2;
            return;
        }
        // Only passwords that were resolved overwrite the request. One that was not resolved
        // leaves its field unset, so the command carries no change for it.
        if (passwords->device)
            options->password = passwords->device;
        if (passwords->pppoe)
            options->pppoePassword = passwords->pppoe;
        exitCode = RunSetCommand(*options);
    });
}
