/*
 * Turns the device panel's field texts into network changes for one device and sends them.
 * PlanSetCommand compares each field with the DeviceRecord and fills changes only where they
 * differ. It also fills an updated copy showing the record after the change. RunApply loops over
 * local IPv4 addresses. A UDP-reply device gets a set command broadcast from a socket bound to
 * each address, with a pause after each. A tool-source device gets one network CGI request over
 * HTTP, after its fields pass FirstUnusableFieldFor. ApplyRun carries state across addresses and
 * decides what RunApply returns and whether the updated record is queued.
 */
#include "features/apply_network.h"

#include <algorithm>
#include <cstring>

#include "comm/address_holder.h"
#include "comm/code_pages.h"
#include "comm/ip_addr.h"
#include "comm/text_copy.h"
#include "comm/url_text.h"
#include "comm/utf8.h"
#include "discovery/sq610/sq610_sender.h"
#include "discovery/sq610/udp_scan_pass.h"
#include "discovery/store/device_row_text.h"
#include "features/detail_panel.h"
#include "features/panel_ids.h"

namespace {

// CheckMacField accepts exactly this many characters.
constexpr size_t kMacFieldChars = 12;
constexpr size_t kPppoeInputChars = 31;
constexpr size_t kNameInputChars = 63;
constexpr size_t kNameUtf8Bytes = 127;
constexpr size_t kNameDeviceBytes = 33;  // longer names may come out garbled on the device
constexpr size_t kCgiValueChars = 31;
constexpr size_t kCgiTargetBytes = 1023;
// Both the reply size asked of the HTTP request and the prefix NetworkCgiSetSucceeded searches.
constexpr size_t kCgiReplyJudgedBytes = 1023;
constexpr uint32_t kNetworkCgiTimeoutMs = 8000;
// RunApply refuses any record whose model code is at or above this.
constexpr uint16_t kFirstModelWithoutApply = 9991;

// The decimal value of a field the way the dialog reads numbers: leading blanks and a sign
// allowed, digits up to the first other character, 0 when there are none.
long DecimalValue(std::u16string_view text)
{
    // "  -12x" gives -12, "+8080" gives 8080, and "abc" or an empty text gives 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long value = 0;
    constexpr long kCap = 1L << 40;  // far beyond any port or model code
    // The cap is checked before each digit, so a long run of digits stops growing instead of
    // overflowing.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && value < kCap; ++i)
        value = value * 10 + (text[i] - u'0');
    return negative ? -value : value;
}

// The 16-bit cast keeps the low bits: "65536" gives 0 and "-1" gives 65535.
uint16_t PortValue(std::u16string_view text)
{
    return static_cast<uint16_t>(DecimalValue(text));
}

// The field's dotted text over the record's bytes (an empty field keeps them).
std::array<uint8_t, 4> AddressValue(std::u16string_view text, const uint8_t* current4)
{
    // The record's bytes go in first, so any byte Ipv4FromText leaves unwritten keeps the record's
    // value.
    std::array<uint8_t, 4> value{};
    std::memcpy(value.data(), current4, value.size());
    Ipv4FromText(ToAnsi(text).c_str(), value.data());
    return value;
}

// Cuts to 63 UTF-16 units, then the UTF-8 to 127 bytes; planning and the device-length check both
// use it, so they judge the same bytes.
std::string NameUtf8(const std::u16string& field)
{
    return CutUtf8(Utf16ToUtf8(CutUnits(field, kNameInputChars)), kNameUtf8Bytes);
}

// Compares unit by unit with each placeholder byte widened; an account shorter than the
// placeholder never matches.
bool StartsWithPlaceholder(std::u16string_view account)
{
    if (account.size() < kPppoePlaceholderAccount.size())
        return false;
    for (size_t i = 0; i < kPppoePlaceholderAccount.size(); ++i) {
        if (account[i] != static_cast<char16_t>(kPppoePlaceholderAccount[i]))
            return false;
    }
    return true;
}

// Hex digits in either case, '-' and 'X' or 'x'.
bool IsMacFieldCharacter(char16_t c)
{
    return c == u'-' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f') || c == u'X' ||
           c == u'x';
}

bool SameMode(const uint8_t* a4, const uint8_t* b4)
{
    return std::memcmp(a4, b4, 4) == 0;
}

void PlanName(const DeviceRecord& record, const PanelInputs& inputs, SetCommandPlan& plan)
{
    // An untouched name plans nothing, even where re-cutting it would change the stored bytes.
    if (NameUntouched(record, inputs))
        return;
    const std::string utf8 = NameUtf8(inputs.name);
    // The comparison is after the cuts, so extra characters beyond the limits plan no change when
    // the cut text equals the stored name.
    if (utf8 == FieldText(record.name))
        return;
    plan.changes.name = Utf8ToUtf16(utf8);
    // The updated copy is cut again to fit the record's name field with its terminator.
    CopyTextCut(plan.updated.name, CutUtf8(utf8, sizeof plan.updated.name - 1).c_str());
}

void PlanAddresses(const DeviceRecord& record, const PanelInputs& inputs, SetCommandPlan& plan)
{
    // The set command carries IPv4 fields only; an IPv6 record's bytes there are its IPv6
    // address, which no field of the command could change.
    if (record.ipVersion == kIpVersion6)
        return;
    // Ties each field text to its record bytes, its plan change and its updated bytes, so the loop
    // treats address, mask and gateway alike.
    struct AddressField {
        const std::u16string& text;
        const uint8_t* current;
        std::optional<std::array<uint8_t, 4>>& change;
        uint8_t* updated;
    };
    const AddressField fields[] = {
        {inputs.address, record.ipv4Address, plan.changes.ipv4Address, plan.updated.ipv4Address},
        {inputs.subnetMask, record.subnetMask, plan.changes.subnetMask, plan.updated.subnetMask},
        {inputs.gateway, record.gateway, plan.changes.gateway, plan.updated.gateway},
    };
    for (const AddressField& field : fields) {
        const std::array<uint8_t, 4> value = AddressValue(field.text, field.current);
        // The same four bytes as the record plan nothing for that field.
        if (std::memcmp(value.data(), field.current, value.size()) == 0)
            continue;
        field.change = value;
        std::memcpy(field.updated, value.data(), value.size());
    }
}

void PlanPorts(const DeviceRecord& record, const PanelInputs& inputs, SetCommandPlan& plan)
{
    // Ports are compared after the 16-bit cast, so "80" against a stored 80 plans nothing, and so
    // does "65616".
    const uint16_t httpPort = PortValue(inputs.httpPort);
    if (httpPort != record.httpPort) {
        plan.changes.httpPort = httpPort;
        plan.updated.httpPort = httpPort;
    }
    const uint16_t udpToolPort = PortValue(inputs.udpToolPort);
    if (udpToolPort != record.udpToolPort) {
        plan.changes.udpToolPort = udpToolPort;
        plan.updated.udpToolPort = udpToolPort;
    }
}

// The field is cut to 31 units and converted to ANSI for the comparison. The change keeps the cut
// UTF-16 text, and the updated copy keeps the ANSI bytes cut to the 32-byte field.
void PlanPppoeText(const std::u16string& input, const char (&current)[32], std::optional<std::u16string>& change,
                   char (&updated)[32])
{
    const std::u16string text = CutUnits(input, kPppoeInputChars);
    const std::string ansi = ToAnsi(text);
    if (ansi == FieldText(current))
        return;
    change = text;
    CopyTextCut(updated, ansi.c_str());
}

void PlanModelCode(const DeviceRecord& record, const PanelInputs& inputs, SetCommandPlan& plan)
{
    // Compared as a long; the change carries the field text as typed, and the updated copy carries
    // the code cut to 16 bits.
    const long code = DecimalValue(inputs.modelCode);
    if (code == record.modelCode)
        return;
    plan.changes.modelCode = ToAnsi(inputs.modelCode);
    plan.updated.modelCode = static_cast<uint16_t>(code);
}

// The updated copy shows the mode the way the device will report it, so that comparing it
// with the record tells whether the mode changes.
void PlanMode(const DeviceRecord& record, const PanelInputs& inputs, SetCommandPlan& plan)
{
    // The mode always goes into the changes; only the updated copy tracks whether it differs. The
    // two are compared as mode texts, so byte patterns naming the same mode count as no change.
    plan.changes.mode = inputs.mode;
    uint8_t reported[4];
    ReportedModeBytes(inputs.mode, reported);
    if (std::strcmp(NetworkModeText(record.networkMode), NetworkModeText(reported)) != 0)
        std::memcpy(plan.updated.networkMode, reported, sizeof reported);
}

// The part of Apply that goes through one local address for a device of the UDP exchange.
enum class AddressOutcome { Skipped, Counted, Abandoned };

// State shared by every local address of one Apply. Fields counted, longNameConfirmed and
// networkCgiDone steer later addresses; updated, sent and firstFailure decide RunApply's result.
struct ApplyRun {
    const DeviceRecord& record;
    const PanelInputs& inputs;
    ApplyEnvironment& environment;
    DeviceRecord updated;
    int counted = 0;
    bool longNameConfirmed = false;
    bool networkCgiDone = false;
    bool sent = false;     // a set command went out, or the CGI request succeeded
    Outcome firstFailure;  // why it did not, where it did not

    // Keeps only the first failure; later ones are still shown but not returned.
    void Fail(const Outcome& outcome)
    {
        if (firstFailure.ok())
            firstFailure = outcome;
    }
};

AddressOutcome SetCommandThrough(ApplyRun& run, const Ipv4& local)
{
    // A socket that cannot be opened or bound skips only this address; later addresses may still
    // send.
    SetCommandSocket opened = OpenSetCommandSocket(run.environment.Network(), local);
    if (!opened.socket) {
        run.environment.ShowSendFailure(opened.outcome);
        run.Fail(opened.outcome);
        return AddressOutcome::Skipped;
    }
    // Missing PPPoE input is shown and recorded, yet the address still counts and the pause still
    // runs.
    if (PppoeInputMissing(run.inputs)) {
        run.environment.ShowPppoeMissing();
        run.Fail(Failure(OutcomeCode::kInvalidInput, "PPPoE account and password"));
    } else {
        // The answer holds for the whole Apply: the name is the same for every address.
        if (!run.longNameConfirmed && !NameUntouched(run.record, run.inputs) && NameTooLongForDevice(run.inputs.name)) {
            // Declining abandons the whole Apply; nothing goes out through this address.
            if (!run.environment.ConfirmLongName())
                return AddressOutcome::Abandoned;
            run.longNameConfirmed = true;
        }
        const SetCommandPlan plan = PlanSetCommand(run.record, run.inputs);
        // Every address plans the same record and inputs, so the first counted plan's copy stands
        // for all.
        if (run.counted == 0)
            run.updated = plan.updated;
        const Outcome sent = BroadcastSetCommandOn(*opened.socket, BuildSetCommand(run.record, plan.changes));
        if (!sent.ok()) {
            run.environment.ShowSendFailure(sent);
            run.Fail(sent);
        } else {
            run.sent = true;
        }
    }
    // The socket is closed before the pause, freeing the bound port for the next address or a scan
    // pass.
    opened.socket.reset();
    // A stop ends the pause and the Apply; what was sent stays sent.
    if (!SleepUnlessStopped(run.environment.clock(), kSetCommandPauseMs, run.environment.Stop()))
        return AddressOutcome::Abandoned;
    return AddressOutcome::Counted;
}

// Without the maintenance tool the device's own network CGI takes the settings. It goes once
// per Apply: every local address would only repeat the same request and its message.
AddressOutcome NetworkCgiPath(ApplyRun& run)
{
    // Without credentials no address can succeed, so the whole Apply ends at once.
    if (!run.inputs.authentication) {
        run.environment.ShowAuthenticationNeeded();
        run.Fail(Failure(OutcomeCode::kInvalidInput, "authentication"));
        return AddressOutcome::Abandoned;
    }
    // The CGI would take a mistyped value and answer "200 OK" all the same.
    if (FirstUnusableFieldFor(run.record, run.inputs) != 0) {
        run.Fail(Failure(OutcomeCode::kInvalidInput, "an address, mask, gateway or port is not one a device can take"));
        return AddressOutcome::Abandoned;
    }
    // The flag is set before the request, so later addresses count without repeating it even when
    // it failed.
    if (!run.networkCgiDone) {
        run.networkCgiDone = true;
        // Passes the record's address, HTTP port and MAC to CheckAddressHolder; a failed check is
        // shown and recorded, and no set request goes out.
        const Outcome holder = CheckAddressHolder(run.environment.Http(), DottedText(run.record.ipv4Address),
                                                  run.record.httpPort, run.record.mac, run.environment.Stop());
        if (!holder.ok()) {
            run.environment.ShowRequestResult(holder);
            run.Fail(holder);
            return AddressOutcome::Counted;
        }
        DeviceRequest request;
        request.host = DottedText(run.record.ipv4Address);
        request.port = run.record.httpPort;
        request.target = NetworkCgiSetTarget(run.inputs);
        request.timeoutMs = kNetworkCgiTimeoutMs;
        request.replyLimit = kCgiReplyJudgedBytes;
        const DeviceReply reply = run.environment.Http().Get(request, run.environment.Stop());
        Outcome result = reply.outcome;
        // A transport success whose reply NetworkCgiSetSucceeded rejects becomes kRefused naming
        // the host.
        if (result.ok() && !NetworkCgiSetSucceeded(reply.text))
            result = Failure(OutcomeCode::kRefused, request.host);
        run.environment.ShowRequestResult(result);
        if (result.ok())
            run.sent = true;
        else
            run.Fail(result);
    }
    return AddressOutcome::Counted;
}

AddressOutcome ApplyThrough(ApplyRun& run, const Ipv4& local)
{
    switch (run.record.sourceKind) {
    case SourceKind::kUdpReply:
        return SetCommandThrough(run, local);
    case SourceKind::kTool:
        return NetworkCgiPath(run);
    // Other source kinds send nothing; the address only counts.
    default:
        return AddressOutcome::Counted;
    }
}

// Cut to 31 units, converted to GBK, and percent-encoded with only unreserved characters left
// bare.
std::string CgiValue(const std::u16string& field)
{
    return PercentEncode(ToGbk(CutUnits(field, kCgiValueChars)), PercentEscapes::AllButUnreserved);
}

// Cut to the limit without leaving half an escape at the end.
std::string CutTarget(std::string target)
{
    // For a 1030-byte target cut to 1023 whose last '%' sits at 1021, 1021 + 3 exceeds 1023, so
    // the cut moves back to 1021 and drops the half escape.
    if (target.size() <= kCgiTargetBytes)
        return target;
    target.resize(kCgiTargetBytes);
    const size_t percent = target.rfind('%');
    if (percent != std::string::npos && percent + 3 > target.size())
        target.resize(percent);
    return target;
}

}  // namespace

// Fills each field the way the planning reads it back, so unedited inputs plan no change. Byte
// strings are widened one byte per unit. Any mode text other than "DHCP" or "PPPOE" becomes
// Static. Authentication fields keep their defaults.
PanelInputs PanelInputsFor(const DeviceRecord& record)
{
    const auto ascii = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };
    PanelInputs inputs;
    inputs.name = Utf8ToUtf16(FieldText(record.name));
    inputs.address = ascii(DottedText(record.ipv4Address));
    inputs.subnetMask = ascii(DottedText(record.subnetMask));
    inputs.gateway = ascii(DottedText(record.gateway));
    inputs.httpPort = ascii(std::to_string(record.httpPort));
    inputs.udpToolPort = ascii(std::to_string(record.udpToolPort));
    inputs.pppoeAccount = FromAnsi(FieldText(record.pppoeAccount));
    inputs.pppoePassword = FromAnsi(FieldText(record.pppoePassword));
    inputs.modelCode = ascii(std::to_string(record.modelCode));
    inputs.mac = ascii(MacText(record.mac));
    const std::string mode = NetworkModeText(record.networkMode);
    inputs.mode = mode == "DHCP"    ? AddressingMode::Dhcp
                  : mode == "PPPOE" ? AddressingMode::Pppoe
                                    : AddressingMode::Static;
    return inputs;
}

MacFieldProblem CheckMacField(std::u16string_view mac)
{
    // Length is checked before characters, so a short field with bad characters reports
    // WrongLength.
    if (mac.size() != kMacFieldChars)
        return MacFieldProblem::WrongLength;
    for (char16_t c : mac) {
        if (!IsMacFieldCharacter(c))
            return MacFieldProblem::BadCharacter;
    }
    return MacFieldProblem::None;
}

bool PppoeInputMissing(const PanelInputs& inputs)
{
    if (inputs.mode != AddressingMode::Pppoe)
        return false;
    const std::u16string account = CutUnits(inputs.pppoeAccount, kPppoeInputChars);
    // The account is cut to 31 units before the checks; the password only has to be non-empty.
    return account.empty() || inputs.pppoePassword.empty() || StartsWithPlaceholder(account);
}

bool NameUntouched(const DeviceRecord& record, const PanelInputs& inputs)
{
    // Untouched when the field equals what the panel shows for the record, or when its UTF-8
    // equals the stored name.
    return inputs.name == PanelNameText(record) || Utf16ToUtf8(inputs.name) == FieldText(record.name);
}

bool NameTooLongForDevice(const std::u16string& name)
{
    // Twelve three-byte characters make 36 UTF-8 bytes, which is over 33, so the user is asked.
    return NameUtf8(name).size() > kNameDeviceBytes;
}

void ReportedModeBytes(AddressingMode mode, uint8_t* out4)
{
    std::memset(out4, 0xFF, 4);
    if (mode == AddressingMode::Pppoe)
        out4[0] = out4[1] = 0x01;
    else if (mode == AddressingMode::Dhcp)
        out4[2] = out4[3] = 0x01;
}

SetCommandPlan PlanSetCommand(const DeviceRecord& record, const PanelInputs& inputs)
{
    // Changes start empty and the updated copy starts as the record; each Plan step fills only
    // what differs.
    SetCommandPlan plan{{}, record};
    // Credentials ride along only when authentication is on.
    if (inputs.authentication) {
        plan.changes.authUser = inputs.userName;
        plan.changes.authPassword = inputs.password;
    }
    PlanName(record, inputs, plan);
    PlanAddresses(record, inputs, plan);
    PlanPorts(record, inputs, plan);
    PlanPppoeText(inputs.pppoeAccount, record.pppoeAccount, plan.changes.pppoeAccount, plan.updated.pppoeAccount);
    PlanPppoeText(inputs.pppoePassword, record.pppoePassword, plan.changes.pppoePassword, plan.updated.pppoePassword);
    PlanModelCode(record, inputs, plan);
    PlanMode(record, inputs, plan);
    return plan;
}

// Any outcome code not listed maps to kSendFailed.
int ApplySendCodeOf(const Outcome& outcome)
{
    switch (outcome.code) {
    case OutcomeCode::kOk:
        return ApplySendCode::kOk;
    case OutcomeCode::kSocketFailed:
        return ApplySendCode::kSocketFailed;
    case OutcomeCode::kBroadcastFailed:
        return ApplySendCode::kBroadcastFailed;
    case OutcomeCode::kBindFailed:
        return ApplySendCode::kBindFailed;
    default:
        return ApplySendCode::kSendFailed;
    }
}

SetCommandSocket OpenSetCommandSocket(DatagramNetwork& network, const Ipv4& local)
{
    SetCommandSocket opened;
    // The local endpoint text names the address in any failure outcome.
    const std::string where = EndpointText(DottedText(local.data()), kSq610LocalPort);
    std::unique_ptr<DatagramSocket> socket = network.OpenUdpSocket();
    if (!socket)
        opened.outcome = Failure(OutcomeCode::kSocketFailed, where);
    else if (!socket->SetBroadcast(true))
        opened.outcome = Failure(OutcomeCode::kBroadcastFailed, where);
    // A scan pass may be sending from the same port meanwhile (udp_scan_pass.cpp).
    else if (!socket->SetReuseAddress(true) || !socket->Bind(local, kSq610LocalPort))
        opened.outcome = Failure(OutcomeCode::kBindFailed, where);
    else
        opened.socket = std::move(socket);
    return opened;
}

Outcome BroadcastSetCommandOn(DatagramSocket& socket, const Sq610Command& command)
{
    // Sent to the limited broadcast address on the device port; success carries no message.
    if (!socket.SendTo(command.data(), command.size(), kIpv4LimitedBroadcast, kSq610DevicePort))
        return Failure(OutcomeCode::kSendFailed,
                       EndpointText(DottedText(kIpv4LimitedBroadcast.data()), kSq610DevicePort));
    return {};
}

Outcome SendSetCommandFrom(DatagramNetwork& network, const Ipv4& local, const Sq610Command& command)
{
    // The socket is owned by the local result, so it closes when the function returns.
    SetCommandSocket opened = OpenSetCommandSocket(network, local);
    if (!opened.socket)
        return opened.outcome;
    return BroadcastSetCommandOn(*opened.socket, command);
}

std::string NetworkCgiSetTarget(const PanelInputs& inputs)
{
    // Values go in a fixed order; user and pwd come from the authentication fields, and the whole
    // target is cut by CutTarget.
    std::string target = "/cgi-bin/network_cgi?action=set";
    target += "&user=" + CgiValue(inputs.userName);
    target += "&pwd=" + CgiValue(inputs.password);
    target += "&IPAddress=" + CgiValue(inputs.address);
    target += "&SubnetMask=" + CgiValue(inputs.subnetMask);
    target += "&DefaultRouter=" + CgiValue(inputs.gateway);
    target += "&HostName=" + CgiValue(inputs.name);
    target += "&WebPort=" + CgiValue(inputs.httpPort);
    return CutTarget(std::move(target));
}

bool NetworkCgiSetSucceeded(std::string_view reply)
{
    // Only the first 1023 bytes are searched. An empty reply fails; otherwise it needs "200 OK"
    // and neither "not change" nor "failed".
    const std::string_view judged = reply.substr(0, kCgiReplyJudgedBytes);
    return !judged.empty() && judged.find("200 OK") != std::string_view::npos &&
           judged.find("not change") == std::string_view::npos && judged.find("failed") == std::string_view::npos;
}

std::vector<Ipv4> ApplyEnvironment::SetCommandSources(const std::optional<HeardOn>& heardOn)
{
    return SetCommandSourceAddresses(Network(), heardOn);
}

Outcome RunApply(const DeviceRecord& record, const std::optional<HeardOn>& heardOn, const PanelInputs& inputs,
                 ApplyEnvironment& environment)
{
    // Checked before any socket opens or anything is sent.
    if (record.modelCode >= kFirstModelWithoutApply)
        return Failure(OutcomeCode::kInvalidInput, "this model takes no network settings");
    const std::vector<Ipv4> locals = environment.SetCommandSources(heardOn);
    if (locals.empty())
        return Failure(OutcomeCode::kSocketFailed, "no local IPv4 address");
    // updated starts as the record, so when no address reaches planning the mode matches and the
    // record itself is queued.
    ApplyRun run{record, inputs, environment, record, 0, false, false, false, {}};
    for (const Ipv4& local : locals) {
        const AddressOutcome outcome = ApplyThrough(run, local);
        if (outcome == AddressOutcome::Abandoned)
            return run.firstFailure.ok() ? Failure(OutcomeCode::kCancelled) : run.firstFailure;
        if (outcome == AddressOutcome::Counted)
            ++run.counted;
    }
    // No counted address means every address was skipped at its socket.
    if (run.counted == 0)
        return run.firstFailure.ok() ? Failure(OutcomeCode::kSocketFailed, "no local IPv4 address") : run.firstFailure;
    // An unchanged mode queues the updated copy; a changed mode shows the refresh hint instead.
    if (SameMode(record.networkMode, run.updated.networkMode))
        environment.QueueUpdatedRecord(run.updated);
    else
        environment.ShowRefreshHint();
    // Devices of other kinds only count the addresses: nothing was sent and nothing failed.
    if (run.sent || run.firstFailure.ok())
        return {};
    // Reached only when nothing was sent and something failed.
    return run.firstFailure;
}

namespace {

// Any character outside ASCII makes the text no dotted address.
bool IsDottedIpv4(std::u16string_view text)
{
    // Any unit above 0x7F rejects the text before ParseIpv4 sees it.
    std::string ascii;
    for (char16_t c : text) {
        if (c > 0x7F)
            return false;
        ascii.push_back(static_cast<char>(c));
    }
    return ParseIpv4(ascii).has_value();
}

bool IsPortNumber(std::u16string_view text)
{
    // Only one to five digits up to 65535 pass, so "0" passes while "+80", " 80" and "" fail,
    // unlike the lenient DecimalValue.
    if (text.empty() || text.size() > 5)
        return false;
    long value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c - u'0');
    }
    return value <= 0xFFFF;
}

}  // namespace

// Returns the panel id of the first bad field, checking address, mask, gateway, HTTP port and tool
// port in that order, or 0 when all pass. Addresses are checked only for IPv4, so an IPv6 record
// is judged on its ports alone.
int FirstUnusableField(const PanelInputs& inputs, uint32_t ipVersion)
{
    const std::pair<int, const std::u16string*> addresses[] = {
        {PanelId::kAddress, &inputs.address},
        {PanelId::kSubnetMask, &inputs.subnetMask},
        {PanelId::kGateway, &inputs.gateway},
    };
    for (const auto& [id, text] : addresses) {
        if (ipVersion == kIpVersion4 && !IsDottedIpv4(*text))
            return id;
    }
    if (!IsPortNumber(inputs.httpPort))
        return PanelId::kHttpPort;
    if (!IsPortNumber(inputs.udpToolPort))
        return PanelId::kUdpToolPort;
    return 0;
}

// Tool-source records are always checked as IPv4, since their CGI takes dotted addresses; other
// kinds always pass.
int FirstUnusableFieldFor(const DeviceRecord& record, const PanelInputs& inputs)
{
    switch (record.sourceKind) {
    case SourceKind::kUdpReply:
        return FirstUnusableField(inputs, record.ipVersion);
    case SourceKind::kTool:
        return FirstUnusableField(inputs, kIpVersion4);
    default:
        return 0;
    }
}
