#pragma once
// tavrin-cli account: the first-time account setup for scripts: each device of the list (the
// JSON lines of 'scan --json') gets the new user name and password when its server page says
// it has no account yet, one device after the other; one JSON result line per device.

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/batch_command.h"
#include "comm/device_http.h"
#include "docs/cli11_forward.h"

struct AccountCommandOptions {
    BatchCommandOptions batch;  // --user and --password: the recorders' login
    std::string newUser;
    PasswordOptions newPassword;
    bool noComplex = false;
    int firmwareGeneration = 2;  // recorders: 2 from 7728, 1 from 7593, 0 before
    std::optional<int> httpsPort;
};

// The environment variable of the new account's password.
constexpr const char* kNewPasswordVariable = "TAVRIN_NEW_PASSWORD";

int RunAccountCommand(const AccountCommandOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                      DeviceHttp& http, Clock& clock);

void AddAccountCommand(CLI::App& app, int& exitCode);
