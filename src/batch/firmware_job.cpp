/*
 * Builds the firmware-update step for a run: the file is either uploaded from this process or
 * handed to the maintenance tool for each device. FirmwareUploadStep checks that there is a file,
 * then uploads over libcurl for the kinds FirmwareUsesCurl picks and over the socket uploader for
 * the rest, posting progress and notice lines. FirmwareToolStep sends one ToolJob per device under
 * a single shared lock and leaves the device awaiting the tool's report.
 */
#include "batch/firmware_job.h"

#include <cstring>
#include <mutex>

#include "batch/address_holder.h"
#include "batch/firmware_socket_upload.h"
#include "comm/code_pages.h"
#include "comm/reply_text.h"
#include "comm/utf8.h"
#include "discovery/store/device_row_text.h"

namespace {

constexpr size_t kToolTextBytes = 31;
constexpr size_t kToolNameChars = 31;
constexpr size_t kToolPathBytes = 259;
constexpr size_t kCurlReplyBytes = 1024;

std::string Cut(std::string text, size_t bytes)
{
    if (text.size() > bytes)
        text.resize(bytes);
    return text;
}

Outcome UploadByCurl(DeviceHttp& http, const DeviceRecord& device, const std::string& host,
                     const FirmwareJobValues& values, BatchDeviceContext& context)
{
    DeviceRequest request;
    // libcurl takes host and request path as its URL.
    request.host = host + FirmwareRequestPath(device.deviceKind, values.kind, values.encrypted);
    request.port = device.httpPort;
    request.user = values.credentials.AnsiUser();
    request.password = values.credentials.AnsiPassword();
    request.transport = DeviceTransport::kCurl;
    // This path always uses HTTPS with any authentication scheme.
    request.https = true;
    request.anyAuthentication = true;
    request.timeoutMs = kFirmwareReplyTimeoutMs;
    request.replyLimit = kCurlReplyBytes;
    const DeviceReply reply = http.Upload(
        request, values.filePath, "file",
        [&](uint64_t sent, uint64_t total) {
            // Progress is skipped while the total is 0; the percent is integer division, e.g. 512
            // of 2048 bytes gives 25.
            if (total > 0)
                context.Progress(FirmwareProgressText(host, static_cast<long long>(sent * 100 / total)),
                                 static_cast<int>(sent * 100 / total));
        },
        context.stop());
    // An empty reply posts the no-reply notice; a transport failure keeps its own outcome,
    // otherwise the result is kNoReply.
    if (reply.text.empty()) {
        context.Notice(FirmwareNetworkErrorText(FirmwareError::kCurlNoReply, values.traditionalChinese));
        return reply.outcome.ok() ? Failure(OutcomeCode::kNoReply, EndpointText(host, device.httpPort)) : reply.outcome;
    }
    // A reply without "200 ok", in any case, counts as refused.
    if (!ContainsNoCase(reply.text, "200 ok")) {
        context.Notice(FirmwareNetworkErrorText(FirmwareError::kCurlNoOk, values.traditionalChinese));
        return Failure(OutcomeCode::kRefused, EndpointText(host, device.httpPort));
    }
    context.Notice(values.traditionalChinese ? "正常" : "OK");
    return {};
}

Outcome UploadBySocket(const DeviceRecord& device, const std::string& host, const FirmwareJobValues& values,
                       BatchDeviceContext& context)
{
    FirmwareUploadRequest request;
    request.host = host;
    request.port = device.httpPort;
    request.requestPath = FirmwareRequestPath(device.deviceKind, values.kind, values.encrypted);
    request.user = values.credentials.AnsiUser();
    request.password = values.credentials.AnsiPassword();
    request.filePath = values.filePath;
    const FirmwareUploadResult result =
        SocketFirmwareUpload(request, context.clock(), context.stop(),
                             [&context](const std::string& line, int percent) { context.Progress(line, percent); });
    // No error notice is posted after a cancel, so stopping the run shows no network error.
    if (result.networkError != 0 && !context.Cancelled())
        context.Notice(FirmwareNetworkErrorText(result.networkError, values.traditionalChinese));
    return result.ok ? Outcome{} : result.outcome;
}

}  // namespace

BatchStepWork FirmwareUploadStep(DeviceHttp& http, FirmwareJobValues values)
{
    // http is captured by reference and must outlive the step.
    return GuardAddressHolder(http, [&http, values](const DeviceRecord& device, BatchDeviceContext& context) {
        const std::string host = AddressText(device);
        context.Progress(FirmwareUpdatingText(host, values.traditionalChinese));
        // An empty path fails each device at once, before any connection is made.
        if (values.filePath.empty()) {
            context.Notice(FirmwareNetworkErrorText(FirmwareError::kTail, values.traditionalChinese));
            return DeviceStep::Done(Failure(OutcomeCode::kFileUnreadable, "no file"));
        }
        if (FirmwareUsesCurl(device.deviceKind))
            return DeviceStep::Done(UploadByCurl(http, device, host, values, context));
        return DeviceStep::Done(UploadBySocket(device, host, values, context));
    });
}

ToolJob FirmwareToolJob(const DeviceRecord& device, const FirmwareJobValues& values)
{
    ToolJob job;
    std::memcpy(job.deviceAddress.data(), device.ipv4Address, job.deviceAddress.size());
    job.controlPort = device.controlPort;
    job.userName = Cut(values.credentials.AnsiUser(), kToolTextBytes);
    job.password = Cut(values.credentials.AnsiPassword(), kToolTextBytes);
    const std::u16string name = Utf8ToUtf16(std::string(device.name, strnlen(device.name, sizeof device.name)));
    // A name longer than 31 UTF-16 units is left empty; a shorter one is converted to GBK and then
    // cut to 31 bytes.
    if (name.size() <= kToolNameChars)
        job.deviceName = Cut(ToGbk(name), kToolTextBytes);
    std::memcpy(job.mac.data(), device.mac, job.mac.size());
    // A path over 259 bytes is cut.
    job.firmwarePath = Cut(values.filePath, kToolPathBytes);
    return job;
}

BatchStepWork FirmwareToolStep(std::shared_ptr<ToolClient> client, FirmwareJobValues values)
{
    // One mutex shared across devices lets only one SendJob run at a time.
    auto sending = std::make_shared<std::mutex>();
    return [client, values, sending](const DeviceRecord& device, BatchDeviceContext& context) {
        context.Progress(FirmwareUpdatingText(AddressText(device), values.traditionalChinese));
        context.ExpectReport();
        std::lock_guard<std::mutex> guard(*sending);
        // For a device that was sent, the tool's report concludes it, not this step.
        if (!client->SendJob(TOOL_FW_UPDATE, FirmwareToolJob(device, values)))
            return DeviceStep::Done(Failure(OutcomeCode::kConnectFailed, "the maintenance tool was not reached"));
        return DeviceStep::Awaiting();
    };
}
