#pragma once
// tavrin-cli set-command: the 512-byte SQ610 set command for one device, as hex.

#include <optional>
#include <string>
#include <vector>

#include "discovery/sq610/sq610_codec.h"
#include "docs/cli11_forward.h"

// What the command line says, as text, before it is checked.
struct SetCommandRequest {
    std::optional<std::string> mac;  // the target; without it the target comes as JSON
    uint32_t flags = 0;
    uint16_t modelCode = 0;
    std::optional<std::string> name;
    std::optional<std::string> ipv4Address;
    std::optional<std::string> subnetMask;
    std::optional<std::string> gateway;
    std::optional<int> httpPort;
    std::optional<int> udpToolPort;
    std::optional<std::string> pppoeAccount;
    std::optional<std::string> pppoePassword;
    std::optional<std::string> newModelCode;
    std::optional<std::string> newMac;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string mode = "static";
    bool print = false;                   // show the command as hex on standard output
    bool send = false;                    // broadcast it on the local network (never with print)
    std::vector<std::string> interfaces;  // send only from these
};

// Checks the request and turns it into the changes for BuildSetCommand. Sets error and
// returns nothing for a malformed address or MAC, an out-of-range port or an unknown mode.
std::optional<SetCommandChanges> ChangesFromRequest(const SetCommandRequest& request, std::string& error);

void AddSetCommandCommand(CLI::App& app, int& exitCode);
