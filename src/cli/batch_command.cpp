/*
 * Shared plumbing for the batch subcommands: common options, reading and parsing the device list,
 * finding the account in the options or in saved settings, and running a BatchRun while printing
 * progress and results. ReadBatchInput chains the read, the parse and the credential step, stops
 * at the first failure and reports its error once. RunBatchCommand starts the run with a
 * CommandPrinter, polls TakeSummary until it yields a summary, then prints the summary line and
 * sets the exit status.
 */
#include "cli/batch_command.h"

#include <CLI/CLI.hpp>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/outcome_text.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "cli/device_lines.h"
#include "comm/byte_input.h"
#include "comm/utf8.h"
#include "discovery/store/device_row_text.h"
#include "discovery/store/record_json.h"

namespace {

constexpr size_t kMaxDeviceListBytes = 16 * 1024 * 1024;
// Sleep between summary polls, used only when the job gives no whileWaiting hook.
constexpr int64_t kWaitSliceMs = 100;

// Progress lines to standard error as they change; result lines as devices end.
class CommandPrinter final : public BatchObserver {
public:
    CommandPrinter(const char* job, const std::vector<DeviceRecord>& devices, std::ostream& out, std::ostream& err)
        : m_job(job), m_devices(devices), m_out(out), m_err(err)
    {
    }

    void DeviceProgress(size_t index, const JobProgress& progress) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The step text is copied and its CR and LF characters become spaces, so each progress
        // message stays on one line of standard error.
        std::string line = progress.step;
        std::replace(line.begin(), line.end(), '\r', ' ');
        std::replace(line.begin(), line.end(), '\n', ' ');
        m_err << AddressText(m_devices[index]) << ": " << line << '\n' << std::flush;
    }
    // Notices go through the progress path, with -1 as the second field.
    void Notice(size_t index, const std::string& text) override { DeviceProgress(index, {text, -1}); }
    void DeviceProcessed(size_t index, const Outcome& outcome) override
    {
        // ordered_json keeps the keys in the order they are written here.
        nlohmann::ordered_json line{{"job", m_job},
                                    {"mac", MacText(m_devices[index].mac)},
                                    {"address", AddressText(m_devices[index])},
                                    {"result", ResultWord(outcome)}};
        if (!outcome.ok())
            line["reason"] = OutcomeTextUtf8(outcome);
        std::lock_guard<std::mutex> guard(m_lock);
        m_out << JsonLine(line) << '\n' << std::flush;
    }

private:
    const char* m_job;
    const std::vector<DeviceRecord>& m_devices;
    std::ostream& m_out;
    std::ostream& m_err;
    std::mutex m_lock;
};

}  // namespace

const char* ResultWord(const Outcome& outcome)
{
    // kSkipped is tested before ok(), so a skipped outcome gets its own word whatever ok() reports
    // for it.
    if (outcome.code == OutcomeCode::kSkipped)
        return "skipped";
    return outcome.ok() ? "success" : "failed";
}

std::string BatchSummaryLine(const BatchSummary& summary)
{
    std::string line =
        std::to_string(summary.succeeded) + " of " + std::to_string(summary.total) + " devices succeeded, ";
    // For example, succeeded 4, total 6, skipped 2 and failed 0 gives "4 of 6 devices succeeded, 2
    // skipped, 0 failed".
    if (summary.skipped != 0)
        line += std::to_string(summary.skipped) + " skipped, ";
    return line + std::to_string(summary.failed) + " failed";
}

void AddBatchCommandOptions(CLI::App* command, BatchCommandOptions& options)
{
    command->add_option("--devices", options.devices, "File of JSON lines (scan --json); - (the default) for stdin");
    command->add_option("--user", options.user, "Device user name (default: the window's, admin)");
    AddPasswordOptions(command, options.password, "password", "device password");
}

std::optional<std::string> ReadDeviceText(const BatchCommandOptions& options, std::istream& in, std::string& error)
{
    return ReadInput(options.devices, in, kMaxDeviceListBytes, error);
}

std::optional<std::vector<DeviceRecord>> ParseDeviceLines(const std::string& text, std::string& error)
{
    std::vector<DeviceRecord> devices;
    if (!ReadDeviceLines(
            text, [&devices](const DeviceRecord& device, const std::string&) { devices.push_back(device); }, error))
        return std::nullopt;
    return devices;
}

std::optional<BatchCredentials> ResolveBatchCredentials(const BatchCommandOptions& options, std::string& error)
{
    // value_or's argument is evaluated first, so the saved user-name setting is read even when
    // --user was given.
    const std::string user = options.user.value_or(ReadSetting(settings::kDeviceUserName));
    std::string password = ReadSetting(settings::kDevicePassword);
    PasswordRule rule;
    rule.environmentVariable = kPasswordVariable;
    // A password is wanted only when the user name is not empty.
    rule.wanted = !user.empty();
    // The saved password stays unless a password option was given or the environment variable is
    // set; only then is ResolvePassword asked, and its failure aborts the whole step.
    if (PasswordGiven(options.password) || std::getenv(kPasswordVariable) != nullptr) {
        const auto given = ResolvePassword(options.password, rule, error);
        if (!given)
            return std::nullopt;
        password = *given;
    }
    return BatchCredentials{Utf8ToUtf16(user), Utf8ToUtf16(password)};
}

std::optional<BatchInput> ReadBatchInput(const char* command, const BatchCommandOptions& options, std::istream& in,
                                         std::ostream& err)
{
    std::string error;
    const auto text = ReadDeviceText(options, in, error);
    // Each step runs only if the one before it succeeded, so error holds the first failure's
    // message and testing credentials alone covers all three steps.
    auto devices = text ? ParseDeviceLines(*text, error) : std::nullopt;
    const auto credentials = devices ? ResolveBatchCredentials(options, error) : std::nullopt;
    if (!credentials) {
        err << "tavrin-cli " << command << ": " << error << '\n';
        return std::nullopt;
    }
    return BatchInput{std::move(*devices), *credentials};
}

int RunBatchCommand(const std::vector<DeviceRecord>& devices, BatchCommandRun job, Clock& clock, std::ostream& out,
                    std::ostream& err)
{
    BatchRun run(clock, job.workers);
    auto printer = std::make_shared<CommandPrinter>(job.job, devices, out, err);
    // A failed Start returns 1 without printing a summary line.
    if (!run.Start(devices, std::move(job.step), std::move(job.settle), printer))
        return 1;
    std::optional<BatchSummary> summary;
    // A whileWaiting hook replaces the sleep entirely, so the hook itself has to pace the loop.
    while (!(summary = run.TakeSummary())) {
        if (job.whileWaiting)
            job.whileWaiting(run);
        else
            clock.SleepMs(kWaitSliceMs);
    }
    err << BatchSummaryLine(*summary) << '\n';
    // Skipped devices do not change the status; only a nonzero failed count gives 1.
    return summary->failed == 0 ? 0 : 1;
}
