#pragma once
// tavrin-cli tool: the maintenance tool's jobs for scripts. The devices come as the JSON lines
// `tavrin-cli tool search` (or `scan --json`) prints, on standard input or from --devices; each
// report or result is one JSON line on standard output. Passwords are never printed.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "docs/cli11_forward.h"
#include "platform/clock.h"

struct ToolCommandOptions {
    std::string devicesPath;  // empty or "-": standard input
    std::string user;
    std::optional<std::string> password;
    std::string passwordFile;
    std::optional<std::string> ip, mask, gateway, name;
    std::optional<int> port;
    std::optional<int> controlPort;  // for devices whose line has none
    std::string file;
    uint32_t advanced = 0;
    std::optional<double> waitSeconds;
};

// Exit codes: 0 all done, 1 a job failed or had no result or the tool could not be reached,
// 2 bad input.
int RunToolSearch(const ToolCommandOptions& options, std::ostream& out, std::ostream& err, Clock& clock);
int RunToolJobs(uint32_t code, const ToolCommandOptions& options, std::istream& in, std::ostream& out,
                std::ostream& err, Clock& clock);

void AddToolCommand(CLI::App& app, int& exitCode);
