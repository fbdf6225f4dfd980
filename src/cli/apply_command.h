#pragma once
// tavrin-cli apply: the main window's Apply for every device of a list (the JSON lines of
// `tavrin-cli scan --json`), run as a job of the core and printed as one JSON result line
// per device. Fields not given keep the device's own values, as the panel shows them.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "docs/cli11_forward.h"
#include "platform/clock.h"
#include "platform/datagram_network.h"

struct ApplyOptions {
    std::string devices = "-";  // a file of JSON lines, "-" for standard input
    std::optional<std::string> name;
    std::optional<std::string> ipv4Address;
    std::optional<std::string> subnetMask;
    std::optional<std::string> gateway;
    std::optional<int> httpPort;
    std::optional<std::string> mode;  // static, dhcp or pppoe
    std::optional<std::string> pppoeAccount;
    std::optional<std::string> pppoePassword;
    std::optional<std::string> user;  // with a password: the set command's authentication
    std::optional<std::string> password;
    bool yes = false;  // the answer to "the name is too long ... Still continue?"
    size_t parallel = 1;
    std::vector<std::string> interfaces;  // send only from these
};

// Exit status: 0 when every device took the settings, 1 when one did not, 2 for bad input.
int RunApplyCommand(const ApplyOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                    DatagramNetwork& network, Clock& clock);

void AddApplyCommand(CLI::App& app, int& exitCode);
