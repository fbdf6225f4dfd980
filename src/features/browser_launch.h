#pragma once
// Opening a device's web page: the port to use, the address, and which browser program.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "discovery/store/device_record.h"

// The stored browser choice (BrowserID).
namespace BrowserId {
constexpr int kSystemDefault = 0;
constexpr int kInternetExplorer = 1;
constexpr int kEdge = 2;
constexpr int kChrome = 3;
constexpr int kFirefox = 4;
constexpr int kCustom = -1;
}  // namespace BrowserId

// Asks the device's ONVIF service (at the record's address and the given port) for its HTTP
// port; nullopt when the question fails.
using OnvifHttpPortQuery = std::function<std::optional<uint16_t>(const DeviceRecord& record, uint16_t port)>;

// The web port of a record: recorder-family (9986) and other-vendor ONVIF (10001) devices are
// asked through their ONVIF service, every other device uses httpPort.
uint16_t BrowserWebPort(const DeviceRecord& record, const OnvifHttpPortQuery& askOnvif);

// "http://h", "https://h" (port 443) or "http://h:port"; IPv6 addresses in brackets.
std::string BrowserUrl(const DeviceRecord& record, uint16_t port);

// What to start. An empty candidate list means: open the URL with the desktop's default
// browser. Otherwise the first candidate found on the PATH (or the custom program's path) is
// started with the URL as its one argument; when none is found nothing is started.
struct BrowserLaunch {
    std::vector<std::string> programCandidates;
    std::string url;
};
BrowserLaunch ChooseBrowser(int browserId, const std::string& customProgram, bool chromeEdition,
                            const std::string& url);
