#pragma once
// What every batch command of tavrin-cli shares: devices as the JSON lines of
// `tavrin-cli scan --json` (standard input or --devices FILE), the device account (--user and
// the password options; the window's account setting when none is given), a run of the core's
// batch job, progress on standard error and one JSON result line per device on standard
// output, exit status 1 when any device failed.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_credentials.h"
#include "batch/batch_run.h"
#include "cli/password_options.h"
#include "docs/cli11_forward.h"
#include "platform/clock.h"

struct BatchCommandOptions {
    std::string devices = "-";
    std::optional<std::string> user;
    PasswordOptions password;
};

void AddBatchCommandOptions(CLI::App* command, BatchCommandOptions& options);

// The devices' JSON lines as read, for commands that hand them on whole.
std::optional<std::string> ReadDeviceText(const BatchCommandOptions& options, std::istream& in, std::string& error);
std::optional<std::vector<DeviceRecord>> ParseDeviceLines(const std::string& text, std::string& error);
// The account: --user (default the window's), the password from its options (default the
// window's); nothing, with error, when a password source fails.
std::optional<BatchCredentials> ResolveBatchCredentials(const BatchCommandOptions& options, std::string& error);

struct BatchInput {
    std::vector<DeviceRecord> devices;
    BatchCredentials credentials;
};
// The devices and the account together; nothing, with the reason on err, when either fails.
std::optional<BatchInput> ReadBatchInput(const char* command, const BatchCommandOptions& options, std::istream& in,
                                         std::ostream& err);

struct BatchCommandRun {
    const char* job = "";  // the "job" of each result line
    size_t workers = 1;
    BatchStepWork step;
    BatchSettleWork settle;
    // Called while the run goes, every slice (the tool's reports come in here).
    std::function<void(BatchRun&)> whileWaiting;
};

// Runs the job and prints its lines. Returns 0 when every device succeeded, else 1.
// A device's word in its result line: "success", "skipped" (nothing was sent) or "failed".
const char* ResultWord(const Outcome& outcome);
// "4 of 6 devices succeeded, 2 skipped, 0 failed"; the skipped part only when there are some.
std::string BatchSummaryLine(const BatchSummary& summary);

int RunBatchCommand(const std::vector<DeviceRecord>& devices, BatchCommandRun job, Clock& clock, std::ostream& out,
                    std::ostream& err);

constexpr int kBatchBadInput = 2;
