/*
 * Implements the onvif ports and onvif set-time subcommands. Each callback first resolves the
 * password through WithPassword. TargetFrom then turns the device text, parsed by
 * ParseHostAndPort, and the credentials into an OnvifTarget, and a COnvifSocket built on the given
 * clock makes one device-service call. Results go to out as one JSON line and explanations go to
 * err, so out stays machine-readable. The exit code is 2 for bad input before anything is sent, 1
 * when the device fails or refuses, and 0 otherwise.
 */
#include "cli/onvif_command.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/outcome_text.h"
#include "cli/password_options.h"
#include "comm/onvif_socket.h"
#include "comm/text_copy.h"

namespace {

constexpr uint16_t kDefaultHttpPort = 80;
constexpr uint16_t kDefaultHttpsPort = 443;
// Any kind the window hands over for HTTPS devices selects https on the HTTPS port.
constexpr int32_t kHttpsCameraKind = 9983;
// Longest host text ParseHostAndPort accepts.
constexpr size_t kMaxHostChars = 255;
// A user name or password longer than this is refused by TargetFrom with exit 2 before any target
// is built.
constexpr size_t kMaxCredentialChars = 47;

std::optional<uint16_t> PortFrom(const std::string& text)
{
    // Digits only and at most five of them, so stoi cannot throw or overflow; "+80", "-1" and "8O"
    // are refused here.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int value = std::stoi(text);
    // Port 0 and five-digit values above 65535, such as 99999, are refused.
    if (value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::optional<OnvifTarget> TargetFrom(const OnvifOptions& options, std::ostream& err, const char* command)
{
    std::string error;
    // The default port follows --https: "cam" becomes port 80, or 443 with --https, while an
    // explicit ":8443" wins either way.
    const auto device = ParseHostAndPort(options.device, options.https ? kDefaultHttpsPort : kDefaultHttpPort, error);
    if (!device) {
        err << "tavrin-cli onvif " << command << ": " << error << '\n';
        return std::nullopt;
    }
    if (options.user.size() > kMaxCredentialChars || options.password.size() > kMaxCredentialChars) {
        err << "tavrin-cli onvif " << command << ": user name and password are limited to " << kMaxCredentialChars
            << " characters\n";
        return std::nullopt;
    }
    OnvifTarget target;
    target.host = device->host;
    target.onvifPort = device->port;
    // With --https the one parsed port serves as both the ONVIF port and the HTTPS port, and the
    // kind selects https.
    if (options.https) {
        target.deviceKind = kHttpsCameraKind;
        target.httpsPort = device->port;
    }
    // The lengths were checked above, so these copies receive text of at most kMaxCredentialChars
    // characters.
    CopyTextCut(target.user, options.user.c_str());
    CopyTextCut(target.password, options.password.c_str());
    return target;
}

// A port the device did not name is null: the number the scanner would assume is no fact
// about the device.
nlohmann::ordered_json PortValue(int32_t port, bool reported)
{
    return reported ? nlohmann::ordered_json(port) : nlohmann::ordered_json(nullptr);
}

// A transfer that went through but whose answer was not what the request wanted is a refusal.
Outcome Reason(const COnvifSocket& socket)
{
    return socket.LastOutcome().ok() ? Failure(OutcomeCode::kRefused) : socket.LastOutcome();
}

}  // namespace

std::optional<HostAndPort> ParseHostAndPort(const std::string& text, uint16_t defaultPort, std::string& error)
{
    // Starts from the whole text and the default port; the branches below replace host and port
    // only when a bracket or a single colon is found.
    HostAndPort result{text, defaultPort};
    // Bracketed form: "[fe80::1]:8080" gives host "fe80::1" and port 8080, "[fe80::1]" keeps the
    // default port, and "[fe80::1]x" or "[fe80::1]:" is a bad port.
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            error = "missing ']' in " + text;
            return std::nullopt;
        }
        result.host = text.substr(1, close - 1);
        const std::string after = text.substr(close + 1);
        if (!after.empty()) {
            const auto port = after.front() == ':' ? PortFrom(after.substr(1)) : std::nullopt;
            if (!port) {
                error = "bad port in " + text;
                return std::nullopt;
            }
            result.port = *port;
        }
    } else if (std::count(text.begin(), text.end(), ':') == 1) {
        const size_t colon = text.find(':');
        result.host = text.substr(0, colon);
        const auto port = PortFrom(text.substr(colon + 1));
        if (!port) {
            error = "bad port in " + text;
            return std::nullopt;
        }
        result.port = *port;
    }
    // Final check for every form: an empty host ("[]" or ":80"), one over 255 characters, or one
    // holding whitespace or any of / @ ? # is refused, so the host cannot bring a path, user info,
    // query or fragment into the request.
    if (result.host.empty() || result.host.size() > kMaxHostChars ||
        result.host.find_first_of(" \t\r\n/@?#") != std::string::npos) {
        error = "not a device address: " + text;
        return std::nullopt;
    }
    return result;
}

int RunOnvifPorts(const OnvifOptions& options, std::ostream& out, std::ostream& err, Clock& clock)
{
    const auto target = TargetFrom(options, err, "ports");
    if (!target)
        return 2;
    COnvifSocket socket(clock);
    socket.SetPumpWhileDelaying(false);
    // When the call fails, Reason turns a transfer that went through with an unwanted answer into
    // a refusal, and the exit is 1.
    if (!socket.GetNetworkProtocols(&*target)) {
        err << "tavrin-cli onvif ports: " << OutcomeTextUtf8(Reason(socket)) << '\n';
        return 1;
    }
    const OnvifReplyValues& values = socket.ReplyValues();
    // ordered_json keeps the keys in this order, e.g.
    // {"httpPort":80,"httpsPort":null,"rtspPort":554} when the device named no HTTPS port.
    nlohmann::ordered_json result{{"httpPort", PortValue(values.httpPort, values.httpReported)},
                                  {"httpsPort", PortValue(values.httpsPort, values.httpsReported)},
                                  {"rtspPort", PortValue(values.rtspPort, values.rtspReported)}};
    out << result.dump() << '\n';
    // Names of the null keys joined by ", ", e.g. "httpsPort, rtspPort"; they are reported on err
    // so that out stays one JSON line.
    std::string assumed;
    for (const auto& [name, value] : result.items()) {
        if (value.is_null())
            assumed += (assumed.empty() ? "" : ", ") + name;
    }
    if (!assumed.empty()) {
        // A default-constructed OnvifReplyValues holds the ports the scanner assumes when a device
        // names none; unreported ports still end with exit 0.
        const OnvifReplyValues defaults;
        err << "tavrin-cli onvif ports: the device did not report " << assumed << " (null); the scanner assumes "
            << defaults.httpPort << " for HTTP, " << defaults.httpsPort << " (none) for HTTPS and " << defaults.rtspPort
            << " for RTSP\n";
    }
    return 0;
}

int RunOnvifSetTime(const OnvifOptions& options, std::ostream& out, std::ostream& err, Clock& clock)
{
    const auto target = TargetFrom(options, err, "set-time");
    if (!target)
        return 2;
    COnvifSocket socket(clock);
    socket.SetPumpWhileDelaying(false);
    // The call's own result is not used: success is judged below from the fail count, the last
    // result and the last outcome together.
    socket.SetSystemDateAndTime(&*target);
    nlohmann::ordered_json result{{"failCount", socket.FailCount()}, {"lastResult", socket.LastResult()}};
    // The JSON goes out before the check, so a script sees failCount and lastResult even when the
    // exit is 1.
    out << result.dump() << '\n';
    if (socket.FailCount() != 0 || socket.LastResult() != 0 || !socket.LastOutcome().ok()) {
        err << "tavrin-cli onvif set-time: the device did not take the time: " << OutcomeTextUtf8(Reason(socket))
            << '\n';
        return 1;
    }
    return 0;
}

namespace {

// The password from its source, then the command; a source that fails is bad input.
int WithPassword(OnvifOptions& options, const PasswordOptions& password, bool required,
                 int (*run)(const OnvifOptions&, std::ostream&, std::ostream&, Clock&), const char* command)
{
    std::string error;
    // The environment variable is consulted only with --user or when the password is required.
    // ports passes required false, so it sends no password without --user. set-time passes true,
    // so a missing password is asked for on a terminal or is an error.
    const auto resolved = ResolvePassword(
        password, PasswordRule{kPasswordVariable, !options.user.empty(), required, "ONVIF password: "}, error);
    if (!resolved) {
        std::cerr << "tavrin-cli onvif " << command << ": " << error << '\n';
        // A failing source ends with exit 2 before any request is made.
        return 2;
    }
    // The resolved text replaces the password field before the command runs on the real streams
    // and SystemClock.
    options.password = *resolved;
    return run(options, std::cout, std::cerr, SystemClock());
}

}  // namespace

void AddOnvifCommand(CLI::App& app, int& exitCode)
{
    CLI::App* onvif = app.add_subcommand("onvif", "Talk to a device's ONVIF device service.");
    // Exactly one of ports and set-time must follow onvif.
    onvif->require_subcommand(1);

    // Each subcommand has its own options and password objects, shared with its callback so they
    // outlive this function.
    auto ports = std::make_shared<OnvifOptions>();
    auto portsPassword = std::make_shared<PasswordOptions>();
    CLI::App* portsCommand =
        onvif->add_subcommand("ports", "Print the ports GetNetworkProtocols reports as JSON (null: not reported).");
    portsCommand->add_option("device", ports->device, "HOST[:PORT] of the device service")->required();
    portsCommand->add_option("--user", ports->user, "ONVIF user name");
    AddPasswordOptions(portsCommand, *portsPassword, "password",
                       "ONVIF password (digest authentication; else $TAVRIN_PASSWORD with --user)");
    portsCommand->add_flag("--https", ports->https, "Use HTTPS (PORT defaults to 443)");
    portsCommand->callback([ports, portsPassword, &exitCode] {
        exitCode = WithPassword(*ports, *portsPassword, false, &RunOnvifPorts, "ports");
    });

    auto setTime = std::make_shared<OnvifOptions>();
    auto setTimePassword = std::make_shared<PasswordOptions>();
    CLI::App* setTimeCommand = onvif->add_subcommand("set-time", "Set the device clock to this computer's UTC time.");
    setTimeCommand->add_option("device", setTime->device, "HOST[:PORT] of the device service")->required();
    // set-time requires --user and its password rule is required, while ports may run without
    // either.
    setTimeCommand->add_option("--user", setTime->user, "ONVIF user name")->required();
    AddPasswordOptions(setTimeCommand, *setTimePassword, "password",
                       "ONVIF password (else $TAVRIN_PASSWORD, else asked on the terminal)");
    setTimeCommand->add_flag("--https", setTime->https, "Use HTTPS (PORT defaults to 443)");
    setTimeCommand->callback([setTime, setTimePassword, &exitCode] {
        exitCode = WithPassword(*setTime, *setTimePassword, true, &RunOnvifSetTime, "set-time");
    });
}
