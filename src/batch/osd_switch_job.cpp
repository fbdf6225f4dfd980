/*
 * Builds the one CGI request that turns the title, time and date overlays on or off together and
 * runs it per device through GuardAddressHolder. Only devices whose model code is
 * kModelCodeRecorderFamily are sent it, and the account travels in the query string, not as HTTP
 * credentials.
 */
#include "batch/osd_switch_job.h"

#include "batch/address_holder.h"
#include "comm/url_text.h"
#include "discovery/store/device_row_text.h"

namespace {

constexpr size_t kAccountBytes = 31;
constexpr uint32_t kOsdTimeoutMs = 8000;
constexpr size_t kOsdReplyBytes = 512 * 1024;
constexpr size_t kJudgedBytes = 1023;

std::string QueryValue(const std::string& text)
{
    // Cuts the value to 31 bytes before encoding, so an escape sequence is never split.
    return PercentEncode(text.substr(0, kAccountBytes), PercentEscapes::AllButUnreserved);
}

}  // namespace

std::string OsdSwitchTarget(const std::string& user, const std::string& password, bool show)
{
    const std::string value = show ? "1" : "0";
    return "/cgi-bin/textoverlay_cgi?action=set&channel=0&user=" + QueryValue(user) + "&pwd=" + QueryValue(password) +
           "&TitleValue=" + value + "&TimeValue=" + value + "&DateValue=" + value;
}

std::string OsdProgressText(long long n, size_t total)
{
    return " " + std::to_string(n) + " / " + std::to_string(total) + " Items Updating";
}

BatchStepWork OsdSwitchStep(DeviceHttp& http, BatchCredentials credentials, bool show)
{
    const std::string target = OsdSwitchTarget(credentials.AnsiUser(), credentials.AnsiPassword(), show);
    return GuardAddressHolder(http, [&http, target](const DeviceRecord& device, BatchDeviceContext& context) {
        // Progress comes before the model test, so skipped devices still advance the count.
        context.Progress(OsdProgressText(static_cast<long long>(context.index()) + 1, context.total()));
        if (device.modelCode != kModelCodeRecorderFamily)
            return DeviceStep::Done(Skipped("only the recorder family takes the OSD switch"));
        DeviceRequest request;
        request.host = AddressText(device);
        request.port = device.httpPort;
        request.target = target;
        request.timeoutMs = kOsdTimeoutMs;
        request.replyLimit = kOsdReplyBytes;
        const DeviceReply reply = http.Get(request, context.stop());
        if (!reply.outcome.ok())
            return DeviceStep::Done(reply.outcome);
        // Only the first 1023 bytes are searched, and "OK" anywhere in them counts as success; a
        // reply without it is refused at the device's address and port.
        if (reply.text.substr(0, kJudgedBytes).find("OK") == std::string::npos)
            return DeviceStep::Done(Failure(OutcomeCode::kRefused, EndpointText(request.host, request.port)));
        return DeviceStep::Done({});
    });
}
