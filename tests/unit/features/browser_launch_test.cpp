/*
 * Tests three steps of opening a device's web page in a browser. BrowserWebPort picks the port, in
 * some cases by asking the injected ONVIF query. BrowserUrl builds the address text from that
 * port. ChooseBrowser turns the stored browser choice into a list of program names to try, with
 * the URL passed through unchanged. The query is a lambda, so the tests can record whether ONVIF
 * was asked and on which port.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "features/browser_launch.h"

namespace {

DeviceRecord Ipv4Device(uint16_t modelCode, uint16_t httpPort, uint16_t httpPortAlt)
{
    DeviceRecord r{};
    const uint8_t address[4] = {10, 77, 0, 5};
    std::memcpy(r.ipv4Address, address, 4);
    r.modelCode = modelCode;
    r.httpPort = httpPort;
    r.httpPortAlt = httpPortAlt;
    return r;
}

// Builds an IPv6 link-local record (fe80::1). Only the first two bytes and the last byte are set,
// so the address text shows the compressed form.
DeviceRecord Ipv6Device(uint16_t httpPort)
{
    DeviceRecord r{};
    r.ipVersion = kIpVersion6;
    r.ipv6Address[0] = 0xFE;
    r.ipv6Address[1] = 0x80;
    r.ipv6Address[15] = 0x01;
    r.httpPort = httpPort;
    return r;
}

struct WebPortCase {
    const char* what;
    DeviceRecord record;
    std::optional<uint16_t> onvifAnswer;
    uint16_t expectedPort;
    // The port the query was asked on is recorded so a case can also prove that no question was
    // asked.
    std::optional<uint16_t> expectedQuestionPort;  // nullopt: ONVIF must not be asked
};

// Model 9986 asks ONVIF on its HTTP port only when both ports match, and falls back to 80 if there
// is no answer. Model 10001 asks on the alternate port (8899) and falls back to that same port.
// Every other case returns httpPort without asking.
TEST(BrowserLaunch, WebPortComesFromOnvifOnlyForTheTwoOnvifFamilies)
{
    const WebPortCase cases[] = {
        {"camera", Ipv4Device(100, 8080, 8080), 81, 8080, std::nullopt},
        {"recorder family, same ports", Ipv4Device(9986, 8000, 8000), 81, 81, 8000},
        {"recorder family, same ports, no answer", Ipv4Device(9986, 8000, 8000), std::nullopt, 80, 8000},
        {"recorder family, ports differ", Ipv4Device(9986, 8000, 8899), 81, 8000, std::nullopt},
        {"other ONVIF", Ipv4Device(10001, 80, 8899), 81, 81, 8899},
        {"other ONVIF, no answer", Ipv4Device(10001, 80, 8899), std::nullopt, 8899, 8899},
    };
    for (const WebPortCase& c : cases) {
        std::optional<uint16_t> askedPort;
        // A fresh capture is made for each case, so askedPort stays nullopt unless BrowserWebPort
        // calls the query.
        const OnvifHttpPortQuery ask = [&](const DeviceRecord&, uint16_t port) {
            askedPort = port;
            return c.onvifAnswer;
        };
        EXPECT_EQ(BrowserWebPort(c.record, ask), c.expectedPort) << c.what;
        EXPECT_EQ(askedPort, c.expectedQuestionPort) << c.what;
    }
}

// Ports 80 and 443 are left out of the URL and select http and https. Any other port is appended
// after http, including 8443. IPv6 hosts are bracketed.
TEST(BrowserLaunch, UrlSchemeAndPortFollowThePort)
{
    struct UrlCase {
        DeviceRecord record;
        uint16_t port;
        const char* expected;
    };
    const UrlCase cases[] = {
        {Ipv4Device(100, 0, 0), 80, "http://10.77.0.5"},
        {Ipv4Device(100, 0, 0), 443, "https://10.77.0.5"},
        {Ipv4Device(100, 0, 0), 8080, "http://10.77.0.5:8080"},
        {Ipv6Device(0), 80, "http://[fe80::1]"},
        {Ipv6Device(0), 443, "https://[fe80::1]"},
        {Ipv6Device(0), 8443, "http://[fe80::1]:8443"},
    };
    for (const UrlCase& c : cases)
        EXPECT_EQ(BrowserUrl(c.record, c.port), c.expected);
}

// The system default, Internet Explorer, an empty custom path and an unknown id (7) all give an
// empty candidate list. The chromeEdition flag replaces any choice with the Chrome list.
TEST(BrowserLaunch, ChoosesTheProgramFromTheStoredChoice)
{
    using Programs = std::vector<std::string>;
    const Programs chrome = {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"};
    struct ChoiceCase {
        int browserId;
        const char* custom;
        bool chromeEdition;
        Programs expected;
    };
    const ChoiceCase cases[] = {
        {BrowserId::kSystemDefault, "", false, {}},
        {BrowserId::kInternetExplorer, "", false, {}},
        {BrowserId::kEdge, "", false, {"microsoft-edge", "microsoft-edge-stable"}},
        {BrowserId::kChrome, "", false, chrome},
        {BrowserId::kFirefox, "", false, {"firefox", "firefox-esr"}},
        {BrowserId::kCustom, "/opt/web/browse", false, {"/opt/web/browse"}},
        {BrowserId::kCustom, "", false, {}},
        {7, "/opt/web/browse", false, {}},
        {BrowserId::kFirefox, "", true, chrome},
        {BrowserId::kCustom, "/opt/web/browse", true, chrome},
    };
    for (const ChoiceCase& c : cases) {
        // The URL is expected unchanged in every case, whatever program list results.
        const BrowserLaunch launch = ChooseBrowser(c.browserId, c.custom, c.chromeEdition, "http://10.77.0.5");
        EXPECT_EQ(launch.programCandidates, c.expected) << c.browserId << " " << c.custom;
        EXPECT_EQ(launch.url, "http://10.77.0.5");
    }
}

}  // namespace
