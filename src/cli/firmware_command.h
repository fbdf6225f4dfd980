#pragma once
// tavrin-cli firmware FILE: the Firmware Update dialog's job for scripts. Six devices at a
// time over our socket upload (libcurl for the HTTPS kinds); a list whose first device is of
// the recorder family goes through the maintenance tool as the dialog does.

#include <iosfwd>
#include <optional>
#include <string>

#include "cli/batch_command.h"
#include "comm/device_http.h"
#include "docs/cli11_forward.h"

struct FirmwareCommandOptions {
    BatchCommandOptions batch;
    std::string file;
    std::string kind = "camera";  // camera, ai or config
    bool encrypted = false;
    std::optional<int> httpsPort;  // the window's HTTPS option: HTTPS kinds on this port
};

int RunFirmwareCommand(const FirmwareCommandOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                       DeviceHttp& http, Clock& clock);

void AddFirmwareCommand(CLI::App& app, int& exitCode);
