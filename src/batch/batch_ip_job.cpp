/*
 * Runs the batch IP job: one step per device and a settle phase that reads what the steps left
 * behind. A step refuses devices it cannot change, takes the next free address from a counter
 * shared by every step, and sends the changes. Devices heard by UDP reply get a set command from
 * each local address. Tool devices get a maintenance-tool job, or the device's network CGI when
 * the tool is absent. The counter and the BatchIpRecord each guard their state with a lock, and
 * settle waits only when something was sent, then hands over to the account dialog.
 */
#include "batch/batch_ip_job.h"

#include <algorithm>
#include <cstring>

#include "batch/default_job.h"
#include "comm/code_pages.h"
#include "comm/https_kinds.h"
#include "comm/ip_addr.h"
#include "comm/text_copy.h"
#include "comm/utf8.h"
#include "discovery/sq610/sq610_codec.h"
#include "discovery/sq610/sq610_sender.h"
#include "discovery/store/device_row_text.h"
#include "discovery/store/heard_on_conflict.h"
#include "features/apply_network.h"

namespace {

// The set command and the network CGI get names cut to this many UTF-16 units.
constexpr size_t kNameInputChars = 63;
// The tool job takes a name only up to this many UTF-16 units; a longer one is left out, not cut.
constexpr size_t kToolNameChars = 31;
constexpr uint32_t kNetworkCgiTimeoutMs = 8000;
constexpr size_t kNetworkCgiReplyBytes = 4096;
// Waited twice after each local address's send, so a stop is seen between sends.
constexpr int64_t kSetCommandPauseMs = 1;
constexpr int64_t kSettleStepMs = 1000;
constexpr int64_t kAccountPollMs = 50;

// Absent and empty text both give none, so an empty edit sends no value.
std::optional<Ipv4> Address(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    return ParseIpv4(*text);
}

// Accepts one to five digits with a value of at most 65535: "8080" gives 8080 and "0" gives 0,
// while "70000" and "80a" give none. The length check comes first, so stol never sees a number it
// cannot hold.
std::optional<uint16_t> Port(const std::optional<std::string>& text)
{
    if (!text || text->empty() || text->size() > 5 ||
        !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const long value = std::stol(*text);
    if (value > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::string Dotted(const Ipv4& address)
{
    return DottedText(address.data());
}

// The run's counter and what the settle phase needs to know of the steps.
struct RunCounter {
    std::mutex lock;
    Ipv4 start{};
    // The last address part the next TakeAddress tries; it only grows, so each address is offered
    // at most once per run, even when skipped.
    int next = 0;
    size_t total = 0;
    // Set once any step sent something; settle waits only then.
    bool anySent = false;
};

// The step and settle closures share it through a shared_ptr, so it lives as long as either one.
struct Job {
    BatchIpSurroundings surroundings;
    BatchIpValues values;
    std::shared_ptr<BatchIpRecord> record;
    std::shared_ptr<RunCounter> counter;

    DeviceStep Step(const DeviceRecord& device, BatchDeviceContext& context);

private:
    // The next address no other host answers at; none when the counter passed .254 (or the
    // run was stopped).
    std::optional<Ipv4> TakeAddress(const DeviceRecord& device, BatchDeviceContext& context);
    DeviceStep SetCommandStep(const DeviceRecord& device, const std::optional<Ipv4>& address,
                              BatchDeviceContext& context);
    DeviceStep ToolStep(const DeviceRecord& device, const std::optional<Ipv4>& address, BatchDeviceContext& context);
    DeviceStep NetworkCgiStep(const DeviceRecord& device, const std::optional<Ipv4>& address,
                              BatchDeviceContext& context);
    void Sent()
    {
        std::lock_guard<std::mutex> guard(counter->lock);
        counter->anySent = true;
    }
};

std::optional<Ipv4> Job::TakeAddress(const DeviceRecord& device, BatchDeviceContext& context)
{
    for (;;) {
        Ipv4 candidate;
        {
            // The counter moves on under the lock, but the probe below runs without it, so other
            // steps can take later addresses meanwhile.
            std::lock_guard<std::mutex> guard(counter->lock);
            if (counter->next > kBatchIpLastPart)
                return std::nullopt;
            candidate = counter->start;
            candidate[3] = static_cast<uint8_t>(counter->next++);
        }
        // Addresses given before are passed over with no probe and no skipped note.
        if (std::find(values.givenBefore.begin(), values.givenBefore.end(), candidate) != values.givenBefore.end())
            continue;
        if (!values.inUseCheck)
            return candidate;
        const AddressPresence presence = surroundings.probe.Look(candidate, context.clock(), context.stop());
        if (context.Cancelled())
            return std::nullopt;
        if (!HeldByAnother(presence, candidate, device))
            return candidate;
        // The held address is noted against this device and the loop tries the next one: with a
        // start of .10 and .10 held, .10 is noted as skipped, .11 is taken and next becomes 12.
        record->NoteSkipped(context.index(), Dotted(candidate));
        context.Progress(BatchIpSkippedText(Dotted(candidate)));
    }
}

// All refusals come before the address is taken, so a refused device uses up no address.
DeviceStep Job::Step(const DeviceRecord& device, BatchDeviceContext& context)
{
    {
        std::lock_guard<std::mutex> guard(counter->lock);
        // Every step writes the same total; settle reads it to size its wait.
        counter->total = context.total();
    }
    context.Progress(BatchIpProgressText(context.index() + 1, context.total(), values.traditionalChinese));
    if (device.sourceKind != SourceKind::kUdpReply && device.sourceKind != SourceKind::kTool) {
        Outcome outcome = Failure(OutcomeCode::kNotSupported, "found by ONVIF only");
        outcome.subject = "a batch IP setting";
        return DeviceStep::Done(outcome);
    }
    // The dialog and tavrin-cli refuse such a run before it starts; this keeps a step from
    // sending a tool job without the account all the same.
    if (device.sourceKind == SourceKind::kTool && !values.authentication)
        return DeviceStep::Done(Failure(OutcomeCode::kInvalidInput, "Please CHECK the authentication"));
    // A non-empty LookAlikeRefusal fails the device; callbacks that are absent give it no heard-on
    // facts.
    if (device.sourceKind == SourceKind::kUdpReply) {
        const std::string refusal =
            LookAlikeRefusal(surroundings.heardOn ? surroundings.heardOn(device) : std::nullopt,
                             surroundings.alsoHeardOn ? surroundings.alsoHeardOn(device) : std::vector<HeardOn>{},
                             surroundings.interfaces);
        if (!refusal.empty())
            return DeviceStep::Done(Failure(OutcomeCode::kInvalidInput, refusal));
    }
    std::optional<Ipv4> address;
    if (values.startAddress) {
        address = TakeAddress(device, context);
        // Cancel is checked before the empty result, so a stop during the probe reads as
        // cancelled, not as running out of addresses.
        if (context.Cancelled())
            return DeviceStep::Done(Failure(OutcomeCode::kCancelled));
        if (!address)
            return DeviceStep::Done(
                Failure(OutcomeCode::kInvalidInput, "no address left up to ." + std::to_string(kBatchIpLastPart)));
        // Recorded before anything is sent, so the address counts as given even if the send fails.
        record->NoteGiven(context.index(), *address);
    }
    if (device.sourceKind == SourceKind::kUdpReply)
        return SetCommandStep(device, address, context);
    return ToolStep(device, address, context);
}

// The outcome is the first failed send: the step reads as failed even when another local address
// got the command out, and it is ok only when every attempted send worked.
DeviceStep Job::SetCommandStep(const DeviceRecord& device, const std::optional<Ipv4>& address,
                               BatchDeviceContext& context)
{
    SetCommandChanges changes;
    if (values.authentication) {
        changes.authUser = values.credentials.user;
        changes.authPassword = values.credentials.password;
    }
    if (values.name)
        changes.name = CutUnits(*values.name, kNameInputChars);
    changes.ipv4Address = address;
    changes.subnetMask = Address(values.subnetMask);
    changes.gateway = Address(values.gateway);
    changes.httpPort = Port(values.httpPort);
    changes.mode = values.dhcp ? AddressingMode::Dhcp : AddressingMode::Static;
    const Sq610Command command = BuildSetCommand(device, changes);

    DatagramNetwork& network = surroundings.network;
    // Without chosen interfaces, the source addresses come from where the device was heard; with
    // them, from those interfaces' own IPv4 addresses.
    const std::vector<Ipv4> locals =
        surroundings.interfaces.empty()
            ? SetCommandSourceAddresses(network, surroundings.heardOn ? surroundings.heardOn(device) : std::nullopt)
            : LocalIpv4Addresses(network, surroundings.interfaces);
    if (locals.empty())
        return DeviceStep::Done(Failure(OutcomeCode::kSocketFailed, "no local IPv4 address"));
    int sent = 0;
    Outcome firstFailure;
    for (const Ipv4& local : locals) {
        const Outcome outcome = SendSetCommandFrom(network, local, command);
        if (outcome.ok()) {
            ++sent;
        } else {
            context.Notice("Network error " + std::to_string(ApplySendCodeOf(outcome)));
            if (firstFailure.ok())
                firstFailure = outcome;
        }
        // A false Wait means the run was stopped, and the remaining local addresses are not tried.
        if (!context.Wait(kSetCommandPauseMs) || !context.Wait(kSetCommandPauseMs))
            break;
    }
    // A single successful send marks the run as sent and lists the device for the account dialog
    // at the address and port it is meant to take.
    if (sent > 0) {
        Sent();
        DeviceRecord account = device;
        if (address)
            std::memcpy(account.ipv4Address, address->data(), 4);
        const auto port = Port(values.httpPort);
        // HTTPS device kinds keep their listed port in the account list, although the new HTTP
        // port is still in their command.
        if (port && !IsHttpsDeviceKind(device.deviceKind))
            account.httpPort = *port;
        record->NoteAccount(account);
    }
    return DeviceStep::Done(firstFailure);
}

// When the tool is present, the step stays open awaiting the tool's report; a failed hand-off ends
// it at once.
DeviceStep Job::ToolStep(const DeviceRecord& device, const std::optional<Ipv4>& address, BatchDeviceContext& context)
{
    if (!values.toolInstalled || !values.tool)
        return NetworkCgiStep(device, address, context);
    context.ExpectReport();
    if (!values.tool->SendJob(TOOL_SET_NETWORK, BatchIpToolJob(device, values, address)))
        return DeviceStep::Done(Failure(OutcomeCode::kConnectFailed, "the maintenance tool was not reached"));
    Sent();
    return DeviceStep::Awaiting();
}

// Without the tool the device's own network CGI takes the settings, in the full form Apply
// sends: the bare "action=set" would change nothing and still read as success.
DeviceStep Job::NetworkCgiStep(const DeviceRecord& device, const std::optional<Ipv4>& address,
                               BatchDeviceContext& context)
{
    PanelInputs inputs = PanelInputsFor(device);
    // Authentication is always sent here with the run's credentials, whatever the dialog's switch
    // says.
    inputs.authentication = true;
    inputs.userName = values.credentials.user;
    inputs.password = values.credentials.password;
    // Widens each byte to one UTF-16 unit, which is enough for the ASCII dotted and decimal text
    // it gets.
    const auto wide = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };
    if (address)
        inputs.address = wide(Dotted(*address));
    if (const auto mask = Address(values.subnetMask))
        inputs.subnetMask = wide(Dotted(*mask));
    if (const auto gateway = Address(values.gateway))
        inputs.gateway = wide(Dotted(*gateway));
    if (const auto port = Port(values.httpPort))
        inputs.httpPort = wide(std::to_string(*port));
    if (values.name)
        inputs.name = CutUnits(*values.name, kNameInputChars);
    DeviceRequest request;
    // Sent to the device's current address and port, not to the ones being given.
    request.host = DottedText(device.ipv4Address);
    request.port = device.httpPort;
    request.target = NetworkCgiSetTarget(inputs);
    request.timeoutMs = kNetworkCgiTimeoutMs;
    request.replyLimit = kNetworkCgiReplyBytes;
    const DeviceReply reply = surroundings.http.Get(request, context.stop());
    // Counted as sent whatever the reply, so settle still waits after a request that timed out.
    Sent();
    if (!reply.outcome.ok())
        return DeviceStep::Done(reply.outcome);
    if (!NetworkCgiSetSucceeded(reply.text))
        return DeviceStep::Done(Failure(OutcomeCode::kRefused, EndpointText(request.host, request.port)));
    return DeviceStep::Done({});
}

// Stopping during the countdown or the poll ends settle at once.
void Settle(const BatchIpValues& values, BatchIpRecord& record, RunCounter& counter, BatchSettleContext& context)
{
    size_t total = 0;
    bool anySent = false;
    {
        std::lock_guard<std::mutex> guard(counter.lock);
        total = counter.total;
        anySent = counter.anySent;
    }
    if (anySent && total > 0) {
        // The caller's settleMs, when given, replaces the wait chosen by device count.
        const int64_t wait = values.settleMs ? values.settleMs(total) : BatchIpSettleMs(total);
        for (int64_t left = wait; left > 0; left -= kSettleStepMs) {
            // The seconds shown round up: a 2500 ms wait shows 3 s, then 2 s after 1000 ms, then 1
            // s for the last 500 ms.
            const int seconds = static_cast<int>((left + kSettleStepMs - 1) / kSettleStepMs);
            context.Progress(0, values.settleText ? values.settleText(seconds) : BatchIpSettleText(seconds));
            if (!context.Wait(std::min(left, kSettleStepMs)))
                return;
        }
    }
    // Only set-command steps list accounts, so the dialog is offered only when asked for and at
    // least one such device was sent a command.
    if (!values.accountAfterRun || record.AccountList().empty())
        return;
    // TakeAccountDialogTurn takes the due flag once; settle then polls until AccountDialogDone
    // marks the dialog closed.
    record.SetAccountDialogDue(true);
    while (!record.AccountDialogClosed()) {
        if (!context.Wait(kAccountPollMs))
            return;
    }
}

}  // namespace

// Empty mask and gateway are accepted as no value, but a present HTTP port must pass Port, so an
// empty one is a problem.
std::optional<std::string> BatchIpInputProblem(const BatchIpValues& values)
{
    if (values.startAddress && !ParseIpv4(*values.startAddress))
        return "the start address is not an IPv4 address: " + *values.startAddress;
    const std::pair<const std::optional<std::string>&, const char*> addresses[] = {
        {values.subnetMask, "subnet mask"},
        {values.gateway, "gateway"},
    };
    for (const auto& [text, what] : addresses) {
        if (text && !text->empty() && !ParseIpv4(*text))
            return std::string("the ") + what + " is not an IPv4 address: " + *text;
    }
    if (values.httpPort && !Port(values.httpPort))
        return "the HTTP port is not a number from 0 to 65535: " + *values.httpPort;
    return std::nullopt;
}

bool BatchIpNameTooLong(const BatchIpValues& values)
{
    // The name is cut to 63 UTF-16 units as it is sent, then measured in UTF-8 bytes: 30 Chinese
    // characters take 90 bytes.
    return values.name && Utf16ToUtf8(CutUnits(*values.name, kNameInputChars)).size() > kBatchIpNameDeviceBytes;
}

bool BatchIpNeedsAuthentication(const std::vector<DeviceRecord>& devices, const BatchIpValues& values)
{
    // True exactly in the case Step refuses each tool device for.
    return !values.authentication && std::any_of(devices.begin(), devices.end(), [](const DeviceRecord& device) {
        return device.sourceKind == SourceKind::kTool;
    });
}

int64_t BatchIpSettleMs(size_t devices)
{
    // More than kBatchIpManyDevices devices get the short wait; up to that many get the long one.
    return devices > kBatchIpManyDevices ? kBatchIpSettleShortMs : kBatchIpSettleLongMs;
}

// n counts from 1: Step passes index + 1, so the third of ten reads "Update process... 3/10".
std::string BatchIpProgressText(size_t n, size_t total, bool traditionalChinese)
{
    const std::string counts = std::to_string(n) + "/" + std::to_string(total);
    return (traditionalChinese ? "更新處理中... " : "Update process... ") + counts;
}

std::string BatchIpSettleText(int seconds)
{
    return "Waiting for the devices to take their new addresses... " + std::to_string(seconds) + " s";
}

std::string BatchIpSkippedText(const std::string& address)
{
    return address + " is in use: skipped";
}

std::string BatchIpSummaryText(size_t updated, const std::vector<std::string>& skipped, bool traditionalChinese)
{
    std::string text = traditionalChinese ? "更新完成. 更新了 " + std::to_string(updated) + " 台"
                                          : "Update finish! \nTotal Update " + std::to_string(updated) + " devices.";
    if (!skipped.empty()) {
        text += "\nIn use, not given:";
        for (const std::string& address : skipped)
            text += " " + address;
    }
    return text;
}

// The first address noted for that device index, or none when it was given none.
std::optional<std::string> BatchIpRecord::GivenAddress(size_t index) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [at, address] : m_given) {
        if (at == index)
            return address;
    }
    return std::nullopt;
}

// The addresses found in use while this device was looking for its own.
std::vector<std::string> BatchIpRecord::SkippedBefore(size_t index) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> addresses;
    for (const auto& [at, address] : m_skipped) {
        if (at == index)
            addresses.push_back(address);
    }
    return addresses;
}

std::vector<std::string> BatchIpRecord::Skipped() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> addresses;
    for (const auto& entry : m_skipped)
        addresses.push_back(entry.second);
    return addresses;
}

std::vector<DeviceRecord> BatchIpRecord::AccountList() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_accounts;
}

bool BatchIpRecord::TakeAccountDialogTurn()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns the due flag and clears it, so each SetAccountDialogDue(true) is seen by one caller
    // only.
    const bool due = m_accountDue;
    m_accountDue = false;
    return due;
}

void BatchIpRecord::AccountDialogDone()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_accountDone = true;
}

bool BatchIpRecord::AccountDialogClosed() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_accountDone;
}

void BatchIpRecord::NoteGiven(size_t index, const Ipv4& address)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Keeps the dotted text by device index for GivenAddress and the raw address for
    // GivenAddresses.
    m_given.emplace_back(index, Dotted(address));
    m_givenAddresses.push_back(address);
}

std::vector<Ipv4> BatchIpRecord::GivenAddresses() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_givenAddresses;
}

void BatchIpRecord::NoteSkipped(size_t index, std::string address)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_skipped.emplace_back(index, std::move(address));
}

void BatchIpRecord::NoteAccount(DeviceRecord record)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_accounts.push_back(record);
}

void BatchIpRecord::SetAccountDialogDue(bool due)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_accountDue = due;
}

BatchIpWork MakeBatchIpWork(BatchIpSurroundings surroundings, BatchIpValues values)
{
    auto job = std::make_shared<Job>(Job{std::move(surroundings), std::move(values), std::make_shared<BatchIpRecord>(),
                                         std::make_shared<RunCounter>()});
    if (const auto start = Address(job->values.startAddress)) {
        job->counter->start = *start;
        job->counter->next = (*start)[3];
    }
    BatchIpWork work;
    work.record = job->record;
    work.step = [job](const DeviceRecord& device, BatchDeviceContext& context) { return job->Step(device, context); };
    work.settle = [job](BatchSettleContext& context) { Settle(job->values, *job->record, *job->counter, context); };
    return work;
}

ToolJob BatchIpToolJob(const DeviceRecord& device, const BatchIpValues& values, const std::optional<Ipv4>& address)
{
    ToolJob job = DefaultToolJob(device, values.credentials);
    if (address)
        job.newAddress = *address;
    if (const auto port = Port(values.httpPort))
        job.newHttpPort = *port;
    if (const auto gateway = Address(values.gateway))
        job.newGateway = *gateway;
    if (const auto mask = Address(values.subnetMask))
        job.newSubnetMask = *mask;
    // Only fields with a value are changed; the name goes as GBK, and only when it is 1 to 31
    // UTF-16 units long.
    if (values.name && !values.name->empty() && values.name->size() <= kToolNameChars)
        job.newDeviceName = ToGbk(*values.name);
    return job;
}
