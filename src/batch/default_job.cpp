/*
 * Builds the per-device step and, for target type 3, the settle phase of a Set As Default run. The
 * step posts a progress line, then either sends a CGI reset over libcurl, chosen by device class
 * and target type, or takes the recorder-family path: a query reset or a job for the maintenance
 * tool. For target type 3, a first reset that succeeds leaves a TwoStage record in the shared
 * StepRecords. SettleTwoStages later probes that device, sends its second reset and concludes its
 * index itself.
 */
#include "batch/default_job.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "batch/address_holder.h"
#include "batch/firmware_paths.h"
#include "comm/code_pages.h"
#include "comm/probe_server_page.h"
#include "comm/reply_text.h"
#include "comm/url_parts.h"
#include "comm/url_text.h"
#include "comm/utf8.h"
#include "discovery/store/device_row_text.h"
#include "features/hand_over.h"

namespace {

constexpr uint32_t kCgiTimeoutMs = 5000;
constexpr uint32_t kRecorderTimeoutMs = 15000;
constexpr uint32_t kQueryResetTimeoutMs = 8000;
constexpr size_t kCgiReplyBytes = 2048;
// QueryReset searches only this many leading reply bytes for its phrases, so a phrase further into
// the reply does not count.
constexpr size_t kKeepNetworkJudgedBytes = 126;
constexpr size_t kHardResetJudgedBytes = 1023;
constexpr size_t kShownNameChars = 47;
// 44 characters plus the three-character "..." give 47, the longest name that is shown uncut.
constexpr size_t kCutNameChars = 44;
// ToolText cuts to 30 UTF-16 units before converting, then to 31 bytes, since one character can
// convert to more than one byte.
constexpr size_t kToolTextChars = 30;
constexpr size_t kToolTextBytes = 31;
constexpr char kSecondStageTarget[] = "/maintenance?default=0x004Fffff";

// Where a device of target type 3 stands between its steps (the dialog's step records).
struct TwoStage {
    DeviceRecord device{};
    int step = 1;    // 1 waiting for the device to come back, 3 ready for the second request
    // Set back to 0 when the device answers; once it reaches kMaxUnansweredProbes (3), the record
    // is dropped and the device has failed.
    int status = 0;  // unanswered probes
};

// The run's step records, shared by the steps and the settle phase.
struct StepRecords {
    // Guards waiting: the step threads insert records under it, and the settle phase reads,
    // updates and erases them under it.
    std::mutex lock;
    // Keyed by the device's index in the run, the same index that Conclude reports against.
    std::map<size_t, TwoStage> waiting;
};

std::string Host(const DeviceRecord& device)
{
    return AddressText(device);
}

bool HttpsKind(uint32_t kind)
{
    return FirmwareUsesCurl(kind);
}

// The CGI reset request over libcurl, judged as the device class wants.
bool CgiReset(DeviceHttp& http, const DeviceRecord& device, uint16_t port, const std::string& target,
              uint32_t timeoutMs, const DefaultJobValues& values, const std::stop_token& stop, Outcome* why)
{
    // For recorder kinds the reply is fetched but not judged and why is not set, so the call
    // returns true whether or not the device answered.
    const bool recorder = IsRecorderKind(device.deviceKind);
    DeviceRequest request;
    request.host = Host(device);
    request.port = port;
    request.target = target;
    request.user = values.credentials.AnsiUser();
    request.password = values.credentials.AnsiPassword();
    request.transport = DeviceTransport::kCurl;
    request.https = HttpsKind(device.deviceKind);
    // anyAuthentication follows https, so only HTTPS requests allow any authentication scheme.
    request.anyAuthentication = request.https;
    request.timeoutMs = timeoutMs;
    request.replyLimit = kCgiReplyBytes;
    request.userAgent = recorder ? values.recorderToken : kDefaultUserAgent;
    const DeviceReply reply = http.Get(request, stop);
    if (recorder)
        return true;  // the recorders reboot at once, often before they answer
    // Success needs a transport success, a non-empty reply and one of the phrases. "200 ok" is
    // matched in any case, the others exactly, e.g. "HTTP/1.1 200 OK" passes and "HTTP/1.1 401
    // Unauthorized" fails.
    const bool ok =
        reply.outcome.ok() && !reply.text.empty() &&
        (ContainsNoCase(reply.text, "200 ok") || reply.text.find("Update OK") != std::string::npos ||
         reply.text.find("format OK") != std::string::npos || reply.text.find("System Reboot") != std::string::npos);
    // A reply without the phrases reports kRefused at host:port, while a transport failure passes
    // its own outcome through.
    if (!ok && why != nullptr)
        *why = reply.outcome.ok() ? Failure(OutcomeCode::kRefused, EndpointText(request.host, port)) : reply.outcome;
    return ok;
}

// A query-account reset over our socket client, without HTTP credentials.
Outcome QueryReset(DeviceHttp& http, const DeviceRecord& device, const std::string& cgi, size_t judged,
                   std::initializer_list<const char*> phrases, const DefaultJobValues& values,
                   const std::stop_token& stop)
{
    // Transport, credential fields and reply limit stay as DeviceRequest sets them; the account
    // travels only in the query string.
    DeviceRequest request;
    request.host = Host(device);
    request.port = device.httpPort;
    // Encoded, so that a "&" or "#" in the account cannot end or add a parameter.
    request.target = cgi + "?user=" + PercentEncode(values.credentials.AnsiUser(), PercentEscapes::AllButUnreserved) +
                     "&pwd=" + PercentEncode(values.credentials.AnsiPassword(), PercentEscapes::AllButUnreserved);
    request.timeoutMs = kQueryResetTimeoutMs;
    const DeviceReply reply = http.Get(request, stop);
    if (!reply.outcome.ok())
        return reply.outcome;
    // substr copes with a reply shorter than judged. Every phrase must appear, e.g. for the hard
    // reset both "rebooting" and "200 OK" within the first 1023 bytes.
    const std::string head = reply.text.substr(0, judged);
    for (const char* phrase : phrases) {
        if (head.find(phrase) == std::string::npos)
            return Failure(OutcomeCode::kRefused, EndpointText(request.host, request.port));
    }
    return {};
}

// The login page a device redirects "/server" to, when it is on the device's own address (often
// another port); nothing for a redirect to another host, which never gets the credentials.
std::optional<UrlParts> SameHostRedirect(const DeviceReply& reply, const std::string& host)
{
    const std::string_view text = reply.text;
    // "HTTP/1.1 302 Found": the status of the first line.
    const size_t space = text.substr(0, text.find('\n')).find(' ');
    const std::string_view status = space == std::string_view::npos ? "" : text.substr(space + 1, 3);
    if (!text.starts_with("HTTP/") ||
        (status != "301" && status != "302" && status != "303" && status != "307" && status != "308"))
        return std::nullopt;
    // The Location search stops at the blank line, so a Location in the body is ignored; without a
    // blank line the whole text counts as head.
    const size_t headEnd = std::min(text.find("\r\n\r\n"), text.size());
    const auto at = FindNoCase(text.substr(0, headEnd), "\nLocation:");
    if (!at)
        return std::nullopt;
    std::string_view value = text.substr(*at + std::strlen("\nLocation:"));
    value = value.substr(0, value.find_first_of("\r\n"));
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    // An empty or over-long value gives no redirect, so ParseUrl never gets more than
    // kMaxLocationChars characters.
    if (value.empty() || value.size() > kMaxLocationChars)
        return std::nullopt;
    UrlParts parts{};
    ParseUrl(std::string(value).c_str(), &parts);
    // A Location without a host counts as the same host. An absolute one must name exactly the
    // address text the request used, so a host name for the same device is refused.
    if (parts.host[0] != '\0' && host != parts.host)
        return std::nullopt;
    return parts;
}

bool ServerPageAnswers(DeviceHttp& http, const DeviceRecord& device, const DefaultJobValues& values,
                       const std::stop_token& stop)
{
    DeviceRequest request;
    request.host = Host(device);
    request.port = device.httpPort;
    request.target = "/server";
    request.user = values.credentials.AnsiUser();
    request.password = values.credentials.AnsiPassword();
    request.transport = DeviceTransport::kCurl;
    request.https = HttpsKind(device.deviceKind);
    request.anyAuthentication = request.https;
    request.timeoutMs = kCgiTimeoutMs;
    request.replyLimit = kCgiReplyBytes;
    DeviceReply reply = http.Get(request, stop);
    // Only one redirect is followed, and only after a transport success; the credentials go with
    // it because the host matched.
    if (const auto login = reply.outcome.ok() ? SameHostRedirect(reply, request.host) : std::nullopt) {
        // The first request's port stays when the Location gives none or gives one outside
        // 1..65535.
        if (login->port > 0 && login->port <= 0xFFFF)
            request.port = static_cast<uint16_t>(login->port);
        // An explicit "https:" turns HTTPS on, no scheme keeps the first request's choice, and any
        // other scheme, e.g. "http:", turns it off.
        request.https = std::strcmp(login->scheme, "https:") == 0 || (login->scheme[0] == '\0' && request.https);
        request.anyAuthentication = request.https;
        // An empty path becomes "/".
        request.target = login->rest[0] != '\0' ? login->rest : "/";
        reply = http.Get(request, stop);
    }
    // The device counts as back when the last reply, the redirected one if a redirect was
    // followed, contains "200 OK" in any case.
    return reply.outcome.ok() && ContainsNoCase(reply.text, "200 OK");
}

std::string ToolText(const std::u16string& text)
{
    const std::string bytes = ToAnsi(text.substr(0, kToolTextChars));
    return bytes.substr(0, kToolTextBytes);
}

}  // namespace

std::string DefaultDeviceLine(const std::string& nameUtf8, const uint8_t (&mac)[6], const std::string& host,
                              uint16_t port)
{
    // Length is counted in UTF-16 units, so a 48-unit name becomes its first 44 units plus "..."
    // (47 units).
    std::u16string name = Utf8ToUtf16(nameUtf8);
    if (name.size() > kShownNameChars)
        name = name.substr(0, kCutNameChars) + u"...";
    // "MAC=" plus 17 characters of hex and colons needs 22 bytes with the terminator, well within
    // 40.
    char macText[40];
    std::snprintf(macText, sizeof macText, "MAC=%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    // Three lines joined with CRLF: name, MAC and host:port.
    return Utf16ToUtf8(name) + "\r\n" + macText + "\r\n" + host + ":" + std::to_string(port);
}

std::string DefaultProgressText(size_t index, size_t total)
{
    // Ends with CRLF so that the device line appended after it starts on its own line.
    return "Set Default process... " + std::to_string(index) + "/" + std::to_string(total) + "\r\n";
}

std::string DefaultSummaryText(size_t succeeded, size_t failed, bool traditionalChinese)
{
    if (traditionalChinese)
        return "更新完成. 更新了 " + std::to_string(succeeded) + " 台, 失敗了 " + std::to_string(failed) + " 台";
    return "Update finish! \nTotal Update " + std::to_string(succeeded) + " devices, Update Failed " +
           std::to_string(failed) + " devices";
}

ToolJob DefaultToolJob(const DeviceRecord& device, const BatchCredentials& credentials)
{
    ToolJob job;
    // Copies as many bytes as deviceAddress holds from the record's IPv4 address; the MAC below is
    // copied the same way.
    std::memcpy(job.deviceAddress.data(), device.ipv4Address, job.deviceAddress.size());
    job.controlPort = device.controlPort;
    job.userName = ToolText(credentials.user);
    job.password = ToolText(credentials.password);
    // strnlen bounds the name to its array in case there is no terminator, and the tool gets the
    // name in GBK.
    job.deviceName = ToGbk(Utf8ToUtf16(std::string(device.name, strnlen(device.name, sizeof device.name))));
    // A GBK name over 31 bytes is sent empty rather than cut, unlike the user and password.
    if (job.deviceName.size() > kToolTextBytes)
        job.deviceName.clear();
    std::memcpy(job.mac.data(), device.mac, job.mac.size());
    return job;
}

namespace {

DeviceStep RecorderFamilyStep(DeviceHttp& http, const DeviceRecord& device, const DefaultJobValues& values,
                              BatchDeviceContext& context, const std::shared_ptr<std::mutex>& sending)
{
    // Keeping the network uses the soft factory-default CGI, judged only on "200 OK" in the first
    // 126 bytes; this choice wins even when the tool is installed.
    if (values.keepNetwork.value_or(false))
        return DeviceStep::Done(QueryReset(http, device, "/cgi-bin/factorydefault_cgi", kKeepNetworkJudgedBytes,
                                           {"200 OK"}, values, context.stop()));
    // Without keeping the network, an installed tool takes the job; the tool's report concludes
    // the device later, so the step returns Awaiting.
    if (values.toolInstalled && values.tool) {
        context.ExpectReport();
        // One mutex shared across the run lets only one SendJob run at a time among the worker
        // threads.
        std::lock_guard<std::mutex> guard(*sending);
        if (!values.tool->SendJob(TOOL_SET_DEFAULT, DefaultToolJob(device, values.credentials)))
            return DeviceStep::Done(Failure(OutcomeCode::kConnectFailed, "the maintenance tool was not reached"));
        return DeviceStep::Awaiting();
    }
    // With no tool, the hard-reset CGI needs both "rebooting" and "200 OK" in its first 1023
    // bytes.
    return DeviceStep::Done(QueryReset(http, device, "/cgi-bin/hardfactorydefault_cgi", kHardResetJudgedBytes,
                                       {"rebooting", "200 OK"}, values, context.stop()));
}

// Every 10 s the devices back from their reboot get the camera part's reset; every 30 s the
// devices still away are probed. A device unanswered three times is no longer waited for: its
// second reset was never sent, so it failed.
void SettleTwoStages(DeviceHttp& http, const DefaultJobValues& values, StepRecords& records,
                     BatchSettleContext& context)
{
    // elapsed counts only the Wait periods, so probes fall on every third 10 s tick: at 30 s, 60 s
    // and so on, where elapsed % 30000 == 0.
    for (int64_t elapsed = 0;;) {
        {
            std::lock_guard<std::mutex> guard(records.lock);
            // Returns once no device is pending; this happens at once when no type-3 device got
            // past its first reset.
            if (records.waiting.empty())
                return;
        }
        // A false from Wait ends the phase and leaves the remaining records as they are.
        if (!context.Wait(kSecondStagePeriodMs))
            return;
        elapsed += kSecondStagePeriodMs;
        std::map<size_t, TwoStage> due;
        {
            std::lock_guard<std::mutex> guard(records.lock);
            // Works on a copy so that the lock is not held across network requests; records that
            // steps add meanwhile wait for the next tick.
            due = records.waiting;
        }
        for (auto& [index, stage] : due) {
            // Devices marked ready at one probe get their second reset on the following 10 s tick.
            if (stage.step != 3)
                continue;
            Outcome why;
            const bool ok = CgiReset(http, stage.device, stage.device.httpPort, kSecondStageTarget, kCgiTimeoutMs,
                                     values, context.stop(), &why);
            // The outcome is reported for the index, and the record is then erased so the second
            // reset is not sent again.
            context.Conclude(index, ok ? Outcome{} : why);
            std::lock_guard<std::mutex> guard(records.lock);
            records.waiting.erase(index);
        }
        if (elapsed % kServerProbePeriodMs != 0)
            continue;
        // Uses the same copy, so a device concluded in the loop above is skipped here, since it
        // had step 3 and not 1.
        for (auto& [index, stage] : due) {
            if (stage.step != 1)
                continue;
            const bool back = ServerPageAnswers(http, stage.device, values, context.stop());
            std::lock_guard<std::mutex> guard(records.lock);
            // Step and status are changed in the live record, not in the copy.
            TwoStage& record = records.waiting[index];
            if (back) {
                record.step = 3;
                record.status = 0;
            } else if (++record.status >= kMaxUnansweredProbes) {
                records.waiting.erase(index);
                context.Conclude(index, Failure(OutcomeCode::kTimedOut,
                                                "the device did not come back after its reset, so its second "
                                                "reset was not sent"));
            }
        }
    }
}

}  // namespace

DefaultWork MakeDefaultWork(DeviceHttp& http, DefaultJobValues values)
{
    // Shared by the step and settle closures through shared_ptr, so it outlives this call.
    auto records = std::make_shared<StepRecords>();
    auto sending = std::make_shared<std::mutex>();
    DefaultWork work;
    // values is copied into the closure; http is captured by reference and must outlive the work.
    work.step = [&http, values, records, sending](const DeviceRecord& device, BatchDeviceContext& context) {
        const std::string host = Host(device);
        context.Progress(DefaultProgressText(context.index(), context.total()) +
                         DefaultDeviceLine(device.name, device.mac, host, device.httpPort));
        // The recorder-kind reset's result is ignored, and the device is always Done with success.
        if (IsRecorderKind(device.deviceKind)) {
            CgiReset(http, device, device.httpPort, "/systemsetup?submenu=maintenance&cmd=factorydefault",
                     kRecorderTimeoutMs, values, context.stop(), nullptr);
            return DeviceStep::Done({});
        }
        // Tested after the recorder kinds, so a recorder-kind device with this model code takes
        // the recorder path.
        if (device.modelCode == kModelCodeRecorderFamily)
            return RecorderFamilyStep(http, device, values, context, sending);
        // Target types 2 and 3 reset the AI device on port 8592; 0 and 1 reset the camera on its
        // HTTP port.
        const bool aiDevice = values.targetType == 2 || values.targetType == 3;
        Outcome why;
        const bool ok = aiDevice ? CgiReset(http, device, kAiDevicePort, "/system?default=1", kCgiTimeoutMs, values,
                                            context.stop(), &why)
                                 : CgiReset(http, device, device.httpPort, "/develop?default=3", kCgiTimeoutMs, values,
                                            context.stop(), &why);
        if (!ok)
            return DeviceStep::Done(why);
        if (values.targetType == 3) {
            // The settle phase ends it: the device must come back first.
            std::lock_guard<std::mutex> guard(records->lock);
            // Copies the device so the settle phase can address it later, starting at step 1 with
            // no unanswered probes.
            records->waiting[context.index()] = TwoStage{device, 1, 0};
            return DeviceStep::Awaiting();
        }
        return DeviceStep::Done({});
    };
    work.step = GuardAddressHolder(http, std::move(work.step));
    // Other target types leave settle empty.
    if (values.targetType == 3) {
        work.settle = [&http, values, records](BatchSettleContext& context) {
            SettleTwoStages(http, values, *records, context);
        };
    }
    return work;
}
