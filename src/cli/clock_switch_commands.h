#pragma once
// tavrin-cli time, osd and sddp: the Time Adjust, OSD switch and SDDP switch jobs for scripts,
// the devices one after the other as the dialogs do.

#include <iosfwd>
#include <optional>

#include "batch/time_adjust_job.h"
#include "cli/batch_command.h"
#include "comm/device_http.h"
#include "docs/cli11_forward.h"

struct TimeCommandOptions {
    BatchCommandOptions batch;
    std::optional<int> httpsPort;
};

// The run stops at the first device that fails; the later ones are reported failed
// ("Stopped before it ended") without having been sent anything.
int RunTimeCommand(const TimeCommandOptions& options, std::istream& in, std::ostream& out, std::ostream& err,
                   DeviceHttp& http, TimeAdjustValues values, Clock& clock);
int RunOsdCommand(const BatchCommandOptions& options, bool show, std::istream& in, std::ostream& out, std::ostream& err,
                  DeviceHttp& http, Clock& clock);
int RunSddpCommand(const BatchCommandOptions& options, bool enable, std::istream& in, std::ostream& out,
                   std::ostream& err, DeviceHttp& http, Clock& clock);

void AddClockSwitchCommands(CLI::App& app, int& exitCode);
