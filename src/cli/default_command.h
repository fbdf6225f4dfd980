#pragma once
// tavrin-cli default: the Set As Default dialog's job for scripts: the factory-default request
// per device class and target type, the recorder family's resets (through the maintenance
// tool when the network is not kept and the tool is installed), and for target type 3 the
// two-stage reset with its waits before the result lines end.

#include <iosfwd>
#include <optional>
#include <string>

#include "app/tool_client.h"
#include "cli/batch_command.h"
#include "comm/device_http.h"
#include "docs/cli11_forward.h"

struct DefaultCommandOptions {
    BatchCommandOptions batch;
    int targetType = 1;                      // cameras: 1 camera, 2 AI device, 3 both
    std::optional<std::string> keepNetwork;  // yes or no: the recorder family's question
    std::optional<int> httpsPort;
    double toolWaitSeconds = 300;  // how long the tool's reports are waited for
};

int RunDefaultCommand(const DefaultCommandOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                      DeviceHttp& http, ToolLink& link, Clock& clock);

void AddDefaultCommand(CLI::App& app, int& exitCode);
