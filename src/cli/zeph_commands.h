#pragma once
// tavrin-cli zeph-default and zeph-ip: the ZEPH recorders' default and batch network jobs
// for scripts, the recorders one after the other as the dialogs do.

#include <iosfwd>
#include <string>

#include "cli/batch_command.h"
#include "comm/device_http.h"
#include "docs/cli11_forward.h"

struct ZephIpOptions {
    BatchCommandOptions batch;
    std::string startAddress;
    std::string mask;
    std::string gateway;
    std::string dns = "8.8.8.8";
};

int RunZephDefaultCommand(const BatchCommandOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                          DeviceHttp& http, Clock& clock);
// Exit status 1 with "Beyond the limits..." and nothing sent when the addresses would pass
// .254; exit status 2 and nothing sent when a value is no address, the mask no mask or the
// gateway off the start address's subnet.
int RunZephIpCommand(const ZephIpOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                     DeviceHttp& http, Clock& clock);

void AddZephCommands(CLI::App& app, int& exitCode);
