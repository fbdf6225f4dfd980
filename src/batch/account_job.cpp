/*
 * Sets up a first account on each device of a batch. The user and password are checked and turned
 * into three device commands, then a step per device reads the device's /server page and sends
 * whichever command fits its kind and version. MakeAccountWork does the checking once and builds
 * that step, SetUpAccount makes the per-device decision, and SendCommand issues the request.
 * AccountResults collects one AccountResult per device index under a lock, and each result also
 * becomes an Outcome and a text line.
 */
#include "batch/account_job.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "batch/account_server_page.h"
#include "batch/address_holder.h"
#include "comm/code_pages.h"
#include "comm/https_kinds.h"
#include "comm/url_text.h"
#include "comm/utf8.h"
#include "discovery/store/device_row_text.h"
#include "features/hand_over.h"

namespace {

constexpr uint32_t kKindA = 9959;
constexpr int kFirstVersionOfCommandA = 9;
constexpr int kStatusSuccessFirst = 200;
constexpr int kStatusSuccessLast = 206;
constexpr std::string_view kForbiddenInUserName = "\"*/:<>?\\|";
constexpr std::string_view kCountedSpecials = "!#$%";
// Command C's body is "name=value&…" with a detail of "(;key:valuensbp;…)".
constexpr std::string_view kRecorderBodySeparators = "&;()";
// Bytes that end or change a request target, when the oldest firmware takes C as a GET.
constexpr std::string_view kRecorderTargetBreakers = "#%? ";

bool OneOf(uint32_t kind, std::initializer_list<uint32_t> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool ProbedKind(uint32_t kind)
{
    // Kinds outside this list are reported as Not Support before any request is made.
    return OneOf(kind, {7, 10, 11, 12, 14, 50, 51, 107, 108, 109, 1001, 9956, 9957, 9959, 9979, 9980, 9996, 9998});
}

// The text up to the first line break, in our ANSI code page; nothing when a character has no
// place there (it would go out as "?", an account the user never typed).
std::optional<std::string> FirstLineAnsi(const std::u16string& text)
{
    // find_first_of gives npos when there is no break, and substr then keeps the whole text.
    const std::u16string line = text.substr(0, text.find_first_of(u"\r\n"));
    std::string bytes = ToAnsi(line);
    // Round trip through the code page: a character that does not survive it refuses the whole
    // field.
    if (FromAnsi(bytes) != line)
        return std::nullopt;
    return bytes;
}

std::string Encoded(const std::string& text)
{
    return PercentEncode(text, PercentEscapes::AllButUnreserved);
}

bool Succeeded(const DeviceReply& reply)
{
    // Counts only replies without a transport failure whose status is from 200 to 206.
    return reply.outcome.ok() && reply.status >= kStatusSuccessFirst && reply.status <= kStatusSuccessLast;
}

std::string UrlHost(const std::string& host)
{
    // A host with a colon is an IPv6 literal and needs brackets in a URL, so fe80::1 becomes
    // [fe80::1].
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

DeviceRequest RequestTo(const DeviceRecord& device, const AccountPlan& plan, std::string target)
{
    DeviceRequest request;
    request.host = AddressText(device);
    request.port = device.httpPort;
    request.target = std::move(target);
    request.transport = DeviceTransport::kCurl;
    request.https = IsHttpsDeviceKind(static_cast<int32_t>(device.deviceKind));
    // Any authentication scheme is allowed only over HTTPS.
    request.anyAuthentication = request.https;
    request.replyLimit = kAccountReplyBytes;
    request.timeoutMs = kAccountCommandTimeoutMs;
    // Credentials go only to recorders, or to every device when the batch's first device is a
    // recorder.
    if (plan.loginEverywhere || IsRecorderKind(device.deviceKind)) {
        request.user = plan.values.recorderLogin.AnsiUser();
        request.password = plan.values.recorderLogin.AnsiPassword();
    }
    return request;
}

// Whether the password satisfies the rule the device reports; nothing when the rule is one
// this tool does not know.
std::optional<bool> MeetsDeviceRule(char rule, const AccountPlan& plan)
{
    const int strength = PasswordStrength(plan.account.password, plan.values.minimumLength);
    if (rule == '1')
        return !plan.values.complexPassword || strength == 3;
    if (rule == '2')
        return strength >= 2;
    return std::nullopt;
}

AccountResult SendCommand(DeviceHttp& http, const DeviceRecord& device, const AccountPlan& plan,
                          const std::string& command, bool post, const std::stop_token& stop)
{
    // Command C is kept without its "/" as the POST body; as a request target it needs one.
    const std::string target = command.starts_with('/') ? command : "/" + command;
    DeviceRequest request = RequestTo(device, plan, post ? "/systemsetup" : target);
    if (!post)
        return Succeeded(http.Get(request, stop)) ? AccountResult::kSet : AccountResult::kSetFailed;
    request.timeoutMs = kRecorderPostTimeoutMs;
    request.userAgent = plan.values.recorderToken;
    const std::string url = std::string(request.https ? "https://" : "http://") + UrlHost(request.host) + ":" +
                            std::to_string(request.port) + "/systemsetup";
    return Succeeded(http.Post(request, url, "", "", command, stop)) ? AccountResult::kSet : AccountResult::kSetFailed;
}

Outcome OutcomeOf(AccountResult result)
{
    switch (result) {
    case AccountResult::kSet:
        return {};
    case AccountResult::kNoResponse:
        return Failure(OutcomeCode::kConnectFailed, "No Response");
    case AccountResult::kNotSupport:
        return Failure(OutcomeCode::kNotSupported, "Not Support");
    case AccountResult::kSetEver:
        return Failure(OutcomeCode::kRefused, "Set Ever");
    case AccountResult::kSetFailed:
        return Failure(OutcomeCode::kRefused, "Set Failed");
    }
    // Reached only for a value outside the enum.
    return Failure(OutcomeCode::kRefused);
}

}  // namespace

int PasswordStrength(std::string_view password, size_t minimumLength)
{
    // 0 marks a password shorter than minimumLength or at least kTooLongPasswordChars long; every
    // other password gets 2 or 3.
    if (password.size() < minimumLength || password.size() >= kTooLongPasswordChars)
        return 0;
    bool lower = false, upper = false, digit = false, special = false;
    for (const char c : password) {
        lower = lower || (c >= 'a' && c <= 'z');
        upper = upper || (c >= 'A' && c <= 'Z');
        digit = digit || (c >= '0' && c <= '9');
        special = special || kCountedSpecials.find(c) != std::string_view::npos;
    }
    // With minimumLength 8, "Pass1234" has lower, upper and digit, which is 3 classes and strength
    // 3. "aaaaaaaa" has one class but still gets 2. Only ! # $ % count as specials.
    const int classes = int(lower) + int(upper) + int(digit) + int(special);
    return classes >= 3 ? 3 : 2;
}

bool ValidAccountUserName(std::string_view user)
{
    return !user.empty() && user.find_first_of(kForbiddenInUserName) == std::string_view::npos;
}

AccountRefusal CheckAccount(const AccountJobValues& values, AccountText* accepted)
{
    const std::optional<std::string> user = FirstLineAnsi(values.user);
    const std::optional<std::string> password = FirstLineAnsi(values.password);
    // The user is checked first, so a job with both fields wrong reports the user name. Lengths
    // are counted in ANSI bytes, not characters.
    if (!user || !ValidAccountUserName(*user) || user->size() > kAccountFieldBytes)
        return AccountRefusal::kInvalidUserName;
    if (!password || password->size() > kAccountFieldBytes)
        return AccountRefusal::kInvalidPassword;
    // Minimum length and character classes are enforced only for complex passwords; otherwise any
    // first line that fits kAccountFieldBytes is accepted.
    if (values.complexPassword && PasswordStrength(*password, values.minimumLength) == 0)
        return AccountRefusal::kInvalidPassword;
    AccountText account{*user, *password};
    // accepted may be null when only the verdict is wanted, and it is written only on success.
    if (accepted != nullptr)
        *accepted = std::move(account);
    return AccountRefusal::kNone;
}

AccountCommands MakeAccountCommands(const AccountText& account, RecorderFirmware firmware,
                                    const std::string& factoryPassword)
{
    // Commands A and B carry the percent-encoded fields, while C carries the password as typed;
    // MakeAccountWork therefore screens it with RecorderCommandBreaker before building them.
    const std::string user = Encoded(account.user);
    const std::string password = Encoded(account.password);
    const std::string& bare = account.password;
    AccountCommands commands;
    commands.a = "/system?user.account0=" + user + "&user.password0=" + password + "&user.group0=1";
    commands.b = "/apply2.cgi?action=useradd&&user_seq=1&user_account=" + user + "&user_password=" + password +
                 "&&user_priority=254&user_group=0";
    // kFrom7728 firmware gets only the user index and the old and new passwords; any other
    // firmware gets the full ADMIN record with every permission on.
    if (firmware == RecorderFirmware::kFrom7728) {
        commands.c = "systemsetup?submenu=user&cmd=setup&detail=(;useridx:0nsbp;oldpwd:" + factoryPassword +
                     "nsbp;newpwd:" + bare + "nsbp;)";
    } else {
        commands.c =
            "systemsetup?submenu=user&cmd=setup&detail=(;useridx:0nsbp;username:ADMINnsbp;userpermission:adminnsbp;"
            "authsetup:onnsbp;authplayback:onnsbp;authevent:onnsbp;authptz:onnsbp;authbackup:onnsbp;authshutdown:"
            "onnsbp;authalarm:onnsbp;authremotelivevideo:onnsbp;authremoteplayback:onnsbp;oldpwd:" +
            factoryPassword + "nsbp;newpwd:" + bare + "nsbp;)";
    }
    return commands;
}

std::optional<char> RecorderCommandBreaker(std::string_view password, RecorderFirmware firmware)
{
    // Returns the first offending character in password order.
    for (const char c : password) {
        const auto byte = static_cast<unsigned char>(c);
        if (kRecorderBodySeparators.find(c) != std::string_view::npos)
            return c;
        // Only kBefore7593 firmware gets C as a GET target (see SetUpAccount), so only there do
        // control bytes, DEL and the target breakers matter.
        if (firmware == RecorderFirmware::kBefore7593 &&
            (byte < 0x20 || byte == 0x7f || kRecorderTargetBreakers.find(c) != std::string_view::npos))
            return c;
    }
    return std::nullopt;
}

std::string_view AccountResultKey(AccountResult result)
{
    // Each key has its English fallback in AccountResultDefault, whose texts match those OutcomeOf
    // gives.
    switch (result) {
    case AccountResult::kSet:
        return "";
    case AccountResult::kNoResponse:
        return "EMSG_NO_RESPONSE";
    case AccountResult::kNotSupport:
        return "EMSG_NO_SUPPORT";
    case AccountResult::kSetEver:
        return "EMSG_SET_EVER";
    case AccountResult::kSetFailed:
        return "EMSG_SET_FAIL";
    }
    return "";
}

std::u16string_view AccountResultDefault(AccountResult result)
{
    switch (result) {
    case AccountResult::kSet:
        return u"";
    case AccountResult::kNoResponse:
        return u"No Response";
    case AccountResult::kNotSupport:
        return u"Not Support";
    case AccountResult::kSetEver:
        return u"Set Ever";
    case AccountResult::kSetFailed:
        return u"Set Failed";
    }
    return u"";
}

std::u16string AccountResultLine(const DeviceRecord& device, std::u16string_view text)
{
    // One line per device, "address:port text" ending in CR LF; for example, port 80 and "Set
    // Failed" give "<address>:80 Set Failed\r\n".
    return Utf8ToUtf16(AddressText(device) + ":" + std::to_string(device.httpPort) + " ") + std::u16string(text) +
           u"\r\n";
}

std::u16string AccountDeviceList(const std::vector<DeviceRecord>& devices)
{
    std::u16string list;
    // An empty device list gives an empty string.
    for (const DeviceRecord& device : devices)
        list += Utf8ToUtf16(AddressText(device) + ":" + std::to_string(device.httpPort)) + u"\r\n";
    return list;
}

void AccountResults::Set(size_t index, AccountResult result)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Indexes past the size given at construction are ignored rather than growing the list.
    if (index < m_results.size())
        m_results[index] = result;
}

std::vector<AccountResult> AccountResults::Take() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns a copy taken under the lock, so callers can read while steps still write.
    return m_results;
}

AccountResult SetUpAccount(DeviceHttp& http, const DeviceRecord& device, const AccountPlan& plan,
                           const std::stop_token& stop)
{
    const uint32_t kind = device.deviceKind;
    if (!ProbedKind(kind))
        return AccountResult::kNotSupport;
    // Every supported device is first asked for /server: a transport failure there is No Response,
    // while a page without a 200 answer or a pa value is Not Support.
    const DeviceReply page = http.Get(RequestTo(device, plan, "/server"), stop);
    if (!page.outcome.ok())
        return AccountResult::kNoResponse;
    const AccountPageFacts facts = ReadAccountPage(page.text);
    if (!facts.answered200 || !facts.pa)
        return AccountResult::kNotSupport;
    // A pa of '1' is reported as Set Ever, and nothing is sent.
    if (*facts.pa == '1')
        return AccountResult::kSetEver;
    // A rule this tool does not know, or none: the device is not one it can set up.
    const std::optional<bool> meets = facts.ss ? MeetsDeviceRule(*facts.ss, plan) : std::nullopt;
    if (!meets)
        return AccountResult::kNotSupport;
    if (!*meets)
        return AccountResult::kSetFailed;
    // Cameras below major version kFirstVersionOfCommandA get command B; later ones get command A.
    if (IsCameraKind(kind))
        return SendCommand(http, device, plan,
                           facts.majorVersion < kFirstVersionOfCommandA ? plan.commands.b : plan.commands.a, false,
                           stop);
    if (kind == kKindA)
        return SendCommand(http, device, plan, plan.commands.a, false, stop);
    if (IsRecorderKind(kind)) {
        // The built-in password is no first account: the recorder would stay as it came.
        if (!plan.values.complexPassword && plan.account.password == plan.values.recorderLogin.AnsiPassword())
            return AccountResult::kSetFailed;
        // Posted unless the firmware is kBefore7593, the same split RecorderCommandBreaker uses
        // for its GET checks.
        return SendCommand(http, device, plan, plan.commands.c, plan.values.firmware != RecorderFirmware::kBefore7593,
                           stop);
    }
    return AccountResult::kNotSupport;
}

AccountWork MakeAccountWork(DeviceHttp& http, const std::vector<DeviceRecord>& devices, AccountJobValues values)
{
    AccountWork work;
    AccountPlan plan;
    work.refusal = CheckAccount(values, &plan.account);
    if (work.refusal != AccountRefusal::kNone)
        return work;
    const bool anyRecorder = std::any_of(devices.begin(), devices.end(),
                                         [](const DeviceRecord& device) { return IsRecorderKind(device.deviceKind); });
    // The breaker is looked for in every job but refuses only when some device is a recorder, and
    // the refusal names the character.
    if (const auto breaker = RecorderCommandBreaker(plan.account.password, values.firmware); anyRecorder && breaker) {
        work.refusal = AccountRefusal::kPasswordBreaksRecorderCommand;
        work.refusedCharacter = *breaker;
        return work;
    }
    // Built before values is moved into the plan, because it reads the firmware and factory
    // password from values.
    plan.commands = MakeAccountCommands(plan.account, values.firmware, values.recorderFactoryPassword);
    // Decided by the first device only; an empty list gives false.
    plan.loginEverywhere = !devices.empty() && IsRecorderKind(devices.front().deviceKind);
    plan.values = std::move(values);
    // One result slot per device, shared by the step and the caller. The step holds http by
    // reference, so http must outlive every run of it.
    work.results = std::make_shared<AccountResults>(devices.size());
    work.step = [&http, plan, results = work.results](const DeviceRecord& device, BatchDeviceContext& context) {
        context.Progress(AddressText(device) + ":" + std::to_string(device.httpPort));
        const AccountResult result = SetUpAccount(http, device, plan, context.stop());
        // Recorded under the context's index, so results line up with the devices list.
        results->Set(context.index(), result);
        return DeviceStep::Done(OutcomeOf(result));
    };
    work.step = GuardAddressHolder(http, std::move(work.step));
    return work;
}
