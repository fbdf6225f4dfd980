#pragma once
// tavrin-cli batch-ip: the Batch IP Setting dialog's job for scripts: consecutive addresses
// from --ip in list order (one counter over set-command and tool devices), a common mask,
// gateway, HTTP port and name, static or DHCP; addresses something already answers at are
// skipped and listed unless --no-in-use-check. One JSON result line per device, then a summary
// line; exit status 1 when any device failed.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "app/tool_client.h"
#include "batch/address_in_use.h"
#include "cli/batch_command.h"
#include "comm/device_http.h"
#include "docs/cli11_forward.h"
#include "platform/datagram_network.h"

struct BatchIpOptions {
    BatchCommandOptions batch;
    std::optional<std::string> startAddress;
    std::optional<std::string> mask;
    std::optional<std::string> gateway;
    std::optional<int> httpPort;
    std::optional<std::string> name;
    bool dhcp = false;
    bool authenticate = false;
    bool noInUseCheck = false;
    bool yes = false;  // send a name longer than the device may show well
    std::vector<std::string> interfaces;
    std::optional<double> settleSeconds;  // none: as the window, 25 s (10 s above ten devices)
    double toolWaitSeconds = 120;
};

struct BatchIpCommandWorld {
    DatagramNetwork& network;
    DeviceHttp& http;
    AddressProbe& probe;
    ToolLink& link;
    Clock& clock;
};

int RunBatchIpCommand(const BatchIpOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                      BatchIpCommandWorld world);

void AddBatchIpCommand(CLI::App& app, int& exitCode);
