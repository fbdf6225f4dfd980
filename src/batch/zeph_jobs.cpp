/*
 * Builds the XML documents and status lines of the ZEPH batch jobs, and the per-recorder steps
 * that send them. Each step is a callback wrapped by GuardAddressHolder: it posts through
 * PostZephCommand, reports one status line through the context, and turns the reply into Done with
 * no error or with a failure. The network step gets each recorder's new address from an
 * index-based callback, so the caller decides the numbering.
 */
#include "batch/zeph_jobs.h"

#include <cstdlib>

#include "batch/address_holder.h"
#include "batch/zeph_command.h"
#include "discovery/store/device_row_text.h"

namespace {

// PlanZephAddresses refuses when the start number plus the recorder count reaches this, so the
// last address is at most .253: from .250, four recorders (.250 to .253) pass and five do not.
constexpr int kLastHostNumber = 255;
// Mask, gateway and DNS texts are cut to their first 49 bytes before going into the document.
constexpr size_t kNetworkFieldBytes = 49;

// Every line, the last included, ends in CRLF.
std::string Lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

std::string Cut(const std::string& text, size_t bytes)
{
    return text.size() > bytes ? text.substr(0, bytes) : text;
}

std::string HostPortLines(const std::string& head, const std::string& host, uint16_t port)
{
    return head + "\r\nIP:" + host + "\r\nPort:" + std::to_string(port) + "\r\n";
}

}  // namespace

std::string ZephClearLogDocument()
{
    return Lines(
        {R"(<?xml version="1.0" encoding="UTF-8" ?>)", R"(<DVR Platform="Hi3520" >)", "<ClearLog/>", "</DVR>"});
}

std::string ZephImportDefaultDocument()
{
    return Lines({R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>)", R"(<DVR Platform="Hi3520" >)",
                  R"(<ImportConfig Device="Default"/>)", "</DVR>"});
}

// The service configuration travels as a nested document inside CDATA; the values are spliced in
// as they stand, and DHCP, PPPoE and mobile dialing are switched off beside the static entry.
std::string ZephNetworkDocument(const std::string& address, const std::string& mask, const std::string& gateway,
                                const std::string& dns)
{
    const std::string staticLine = "<Static Enable=\"True\" IP=\"" + address + "\" Mask=\"" + mask + "\" Gateway=\"" +
                                   gateway + "\" DNS=\"" + dns + "\" />";
    return Lines({R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>)", R"(<DVR Platform="Hi3520" >)",
                  R"(<SetConfiguration File="service.xml" >)", "<![CDATA[",
                  R"(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>)", R"(<DVR Platform="Hi3520" >)",
                  "<Service>", R"(<DHCP Enable="False"  />)", staticLine.c_str(),
                  R"(<PPPoE Enable="False" User="" Password=""  />)",
                  R"(<Mobile Enable="False" User="" Password="" PIN="" APN="" Dial=""  />)", "</Service>", "</DVR>]]>",
                  "</SetConfiguration>", "</DVR>"});
}

std::string ZephDefaultStatus(long long n, size_t total, const std::string& host, uint16_t port, bool ok)
{
    return HostPortLines(std::to_string(n) + "/" + std::to_string(total), host, port) +
           (ok ? "Set As Default is successfully..." : "Set As Default is Fail...");
}

std::string ZephNetworkStatus(size_t done, size_t total, const std::string& host, uint16_t port,
                              const std::string& newAddress, bool ok)
{
    return HostPortLines(std::to_string(done) + "/" + std::to_string(total), host, port) +
           (ok ? "Set As Default for IP:" + newAddress + " is successfully..." : "Set As Default is Fail...");
}

// User and password are converted once when the step is made and shared by every recorder. The
// ClearLog reply is not looked at; only the ImportConfig reply decides the result.
BatchStepWork ZephDefaultStep(DeviceHttp& http, BatchCredentials credentials)
{
    return GuardAddressHolder(http, [&http, user = credentials.AnsiUser(), password = credentials.AnsiPassword()](
                                        const DeviceRecord& device, BatchDeviceContext& context) {
        const std::string host = AddressText(device);
        PostZephCommand(http, user, password, host, device.httpPort, ZephClearLogDocument());
        const DeviceReply reply =
            PostZephCommand(http, user, password, host, device.httpPort, ZephImportDefaultDocument());
        const bool ok = ZephReplyOk(reply);
        // The dialog counts from 1 and shows the whole run's size; the run's size is the
        // device list it was started with.
        context.Progress(
            ZephDefaultStatus(static_cast<long long>(context.index()) + 1, context.total(), host, device.httpPort, ok));
        if (ok)
            return DeviceStep::Done({});
        // A reply that arrived without "200 Ok" becomes kRefused naming host and port; a failed
        // exchange keeps its own outcome.
        return DeviceStep::Done(reply.outcome.ok() ? Failure(OutcomeCode::kRefused, EndpointText(host, device.httpPort))
                                                   : reply.outcome);
    });
}

std::optional<ZephAddressPlan> PlanZephAddresses(const std::string& startAddress, size_t recorders)
{
    const size_t dot = startAddress.rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    const std::string number = startAddress.substr(dot + 1);
    char* end = nullptr;
    const long first = std::strtol(number.c_str(), &end, 10);
    if (number.empty() || *end != '\0' || first < 0)
        return std::nullopt;
    if (first + static_cast<long>(recorders) >= kLastHostNumber)
        return std::nullopt;
    return ZephAddressPlan{startAddress.substr(0, dot + 1), static_cast<int>(first)};
}

BatchStepWork ZephNetworkStep(DeviceHttp& http, BatchCredentials credentials, ZephNetworkValues values)
{
    // The plan becomes the callback, so recorder i gets first + i.
    return ZephNetworkStep(http, std::move(credentials), std::move(values.mask), std::move(values.gateway),
                           std::move(values.dns), [plan = values.plan](size_t index) { return plan.AddressOf(index); });
}

BatchStepWork ZephNetworkStep(DeviceHttp& http, BatchCredentials credentials, std::string mask, std::string gateway,
                              std::string dns, ZephAddressOf addressOf)
{
    // The three shared values are cut once here; only the new address changes from recorder to
    // recorder.
    return GuardAddressHolder(http, [&http, user = credentials.AnsiUser(), password = credentials.AnsiPassword(),
                                     mask = Cut(mask, kNetworkFieldBytes), gateway = Cut(gateway, kNetworkFieldBytes),
                                     dns = Cut(dns, kNetworkFieldBytes), addressOf = std::move(addressOf)](
                                        const DeviceRecord& device, BatchDeviceContext& context) {
        const std::string host = AddressText(device);
        // Asked with the run index, so the address depends on list position, not on which
        // recorders failed before.
        const std::string newAddress = addressOf(context.index());
        const DeviceReply reply = PostZephCommand(http, user, password, host, device.httpPort,
                                                  ZephNetworkDocument(newAddress, mask, gateway, dns));
        const bool ok = ZephReplyOk(reply);
        // The count shown is context.index() as it stands, where the default step adds 1.
        context.Progress(ZephNetworkStatus(context.index(), context.total(), host, device.httpPort, newAddress, ok));
        if (ok)
            return DeviceStep::Done({});
        return DeviceStep::Done(reply.outcome.ok() ? Failure(OutcomeCode::kRefused, EndpointText(host, device.httpPort))
                                                   : reply.outcome);
    });
}
