/*
 * Implements http-get, which sends one GET to the URL's host through the system device HTTP client
 * and writes the raw reply text to stdout. The URL is split by ParseUrl, and the command-line user
 * and password take priority over those in the URL. Exit code 2 means a bad URL or password, and 1
 * means no complete reply.
 */
#include "cli/http_get_command.h"

#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>
#include <memory>

#include "app/outcome_text.h"
#include "cli/password_options.h"
#include "comm/device_http.h"
#include "comm/url_parts.h"

namespace {

// The reply is collected up to 512 KiB, as HttpGet's callers do.
constexpr size_t kReplyLimit = 512 * 1024 - 1;
constexpr int kMaxPort = 65535;

}  // namespace

int RunHttpGet(const HttpGetOptions& options, std::ostream& out, std::ostream& err, Clock& clock)
{
    UrlParts parts;
    ParseUrl(options.url.c_str(), &parts);
    if (parts.scheme[0] != '\0' && std::strcmp(parts.scheme, "http:") != 0) {
        err << "tavrin-cli http-get: only http URLs are supported, not " << parts.scheme << '\n';
        return 2;
    }
    if (parts.host[0] == '\0') {
        err << "tavrin-cli http-get: the URL names no host: " << options.url << '\n';
        return 2;
    }
    // ParseUrl's port is range-checked here because a URL can carry any digits.
    if (parts.port < 0 || parts.port > kMaxPort) {
        err << "tavrin-cli http-get: port " << parts.port << " is out of range\n";
        return 2;
    }
    // Port 0 means the URL gave none, so http's 80 is used.
    const auto port = static_cast<uint16_t>(parts.port != 0 ? parts.port : 80);
    // A non-empty --user or password overrides the one embedded in the URL.
    const std::string user = !options.user.empty() ? options.user : parts.user;
    const std::string password = !options.password.empty() ? options.password : parts.password;
    DeviceRequest request;
    request.host = parts.host;
    request.port = port;
    // An empty path becomes "/" so the request line always has a target.
    request.target = parts.rest[0] != '\0' ? parts.rest : "/";
    request.user = user;
    request.password = password;
    request.timeoutMs = options.timeoutMs;
    request.replyLimit = kReplyLimit;
    const DeviceReply reply = MakeSystemDeviceHttp(clock)->Get(request);
    if (!reply.outcome.ok()) {
        err << "tavrin-cli http-get: no complete reply from " << parts.host << ':' << port << ": "
            << OutcomeTextUtf8(reply.outcome) << '\n';
        return 1;
    }
    // Written with write rather than <<, so bytes after a NUL are kept.
    out.write(reply.text.data(), static_cast<std::streamsize>(reply.text.size()));
    return 0;
}

void AddHttpGetCommand(CLI::App& app, int& exitCode)
{
    auto options = std::make_shared<HttpGetOptions>();
    CLI::App* command =
        app.add_subcommand("http-get", "Send one GET with the scanner's socket client and print the raw reply.");
    command->add_option("url", options->url, "http://HOST[:PORT]/PATH")->required();
    auto password = std::make_shared<PasswordOptions>();
    command->add_option("--user", options->user, "User name for Basic authorization");
    AddPasswordOptions(command, *password, "password",
                       "Password for Basic authorization (else $TAVRIN_PASSWORD with --user)");
    command->add_option("--timeout", options->timeoutMs, "Milliseconds to wait for the reply after sending")
        ->check(CLI::Range(1000u, 600000u));
    command->callback([options, password, &exitCode] {
        std::string error;
        // The second field follows whether --user was given, matching the help text's rule that
        // $TAVRIN_PASSWORD is used only with --user.
        const auto resolved = ResolvePassword(
            *password, PasswordRule{kPasswordVariable, !options->user.empty(), false, "Password: "}, error);
        if (!resolved) {
            std::cerr << "tavrin-cli http-get: " << error << '\n';
            exitCode = 2;
            // The password failure exits 2 without sending anything.
            return;
        }
        options->password = *resolved;
        exitCode = RunHttpGet(*options, std::cout, std::cerr);
    });
}
