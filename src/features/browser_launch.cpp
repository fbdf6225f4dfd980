/*
 * Picks what is needed to open a device's web page. BrowserWebPort chooses the port by model code,
 * asking the device's ONVIF service for two model families. BrowserUrl turns the record's address
 * and that port into a URL. ChooseBrowser maps the stored browser choice to program names to try
 * in order.
 */
#include "features/browser_launch.h"

#include "discovery/store/device_row_text.h"

namespace {

constexpr uint16_t kPlainHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;

std::optional<uint16_t> AskOnvif(const OnvifHttpPortQuery& askOnvif, const DeviceRecord& record, uint16_t port)
{
    // An empty query function is treated like a failed question.
    if (!askOnvif)
        return std::nullopt;
    return askOnvif(record, port);
}

// Recorder-family devices report their web port through ONVIF only when their ONVIF port is
// the one they were found on.
uint16_t RecorderFamilyWebPort(const DeviceRecord& record, const OnvifHttpPortQuery& askOnvif)
{
    // When the two ports differ, httpPort is used without asking (8080 and 8000 give 8080). When
    // they are equal, ONVIF is asked at that port, and a failed answer gives 80.
    if (record.httpPortAlt != record.httpPort)
        return record.httpPort;
    return AskOnvif(askOnvif, record, record.httpPortAlt).value_or(kPlainHttpPort);
}

uint16_t OtherOnvifWebPort(const DeviceRecord& record, const OnvifHttpPortQuery& askOnvif)
{
    // Without an answer the ONVIF port itself serves as the web port.
    return AskOnvif(askOnvif, record, record.httpPortAlt).value_or(record.httpPortAlt);
}

std::vector<std::string> NamedBrowserPrograms(int browserId)
{
    switch (browserId) {
    case BrowserId::kEdge:
        // Package names, tried in this order.
        return {"microsoft-edge", "microsoft-edge-stable"};
    case BrowserId::kChrome:
        return {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"};
    case BrowserId::kFirefox:
        return {"firefox", "firefox-esr"};
    default:
        // Internet Explorer has no program on this system; like any unknown choice it opens
        // the desktop's default browser.
        return {};
    }
}

}  // namespace

uint16_t BrowserWebPort(const DeviceRecord& record, const OnvifHttpPortQuery& askOnvif)
{
    if (record.modelCode == kModelCodeRecorderFamily)
        return RecorderFamilyWebPort(record, askOnvif);
    if (record.modelCode == kModelCodeOtherOnvif)
        return OtherOnvifWebPort(record, askOnvif);
    return record.httpPort;
}

std::string BrowserUrl(const DeviceRecord& record, uint16_t port)
{
    const std::string address = AddressText(record);
    // Brackets keep the port's colon from being read as part of an IPv6 address.
    const std::string host = record.ipVersion == kIpVersion4 ? address : "[" + address + "]";
    // The default ports of both schemes are left out of the URL.
    if (port == kPlainHttpPort)
        return "http://" + host;
    if (port == kHttpsPort)
        return "https://" + host;
    return "http://" + host + ":" + std::to_string(port);
}

BrowserLaunch ChooseBrowser(int browserId, const std::string& customProgram, bool chromeEdition, const std::string& url)
{
    BrowserLaunch launch;
    launch.url = url;
    // The Chrome edition always uses Chrome, even over a custom program. A custom choice with an
    // empty path falls to the default case and so opens the desktop's default browser.
    if (chromeEdition)
        launch.programCandidates = NamedBrowserPrograms(BrowserId::kChrome);
    else if (browserId == BrowserId::kCustom && !customProgram.empty())
        launch.programCandidates = {customProgram};
    else
        launch.programCandidates = NamedBrowserPrograms(browserId);
    return launch;
}
