#pragma once
// What one simulated device is: its identity as it reports it in replies, the credentials a
// set command must carry, and how it misbehaves when answering.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/http/http_settings.h"
#include "sim/onvif/onvif_discovery_profile.h"
#include "sim/recorder/recorder_profile.h"

using MacAddress = std::array<uint8_t, 6>;
using Ipv4Bytes = std::array<uint8_t, 4>;
using Ipv6Bytes = std::array<uint8_t, 16>;

// How a device sends its name: a Name element in our ANSI code page, with a UTF-16 or a
// UTF-8 byte-order mark, or a Utf8Name element with percent escapes.
enum class NameEncoding { Ansi, Utf16Bom, Utf8Bom, Utf8Name };

// Where a reply goes. Firmware differs: most send to the all-hosts group, some broadcast,
// some answer the sender only.
enum class ReplyRoute { Multicast, Broadcast, DirectedBroadcast, Unicast };

enum class Malformation {
    None,
    Garbage,    // a datagram without the magic
    Truncated,  // the record is cut in the middle of an element
};

struct ReplyScenario {
    ReplyRoute route = ReplyRoute::Multicast;
    uint32_t delayMs = 0;
    uint32_t delayJitterMs = 0;  // a random extra delay of up to this much
    double dropProbability = 0.0;
    uint32_t dropEvery = 0;     // drop every Nth reply of the device; 0 never
    uint32_t skipRequests = 0;  // the first N requests go unanswered (a device that misses a pass)
    Malformation malformed = Malformation::None;
};

// Scenario settings that are given at one level (file, command line, device) and override
// the level below.
struct ScenarioOverride {
    std::optional<ReplyRoute> route;
    std::optional<uint32_t> delayMs;
    std::optional<uint32_t> delayJitterMs;
    std::optional<double> dropProbability;
    std::optional<uint32_t> dropEvery;
    std::optional<uint32_t> skipRequests;
    std::optional<Malformation> malformed;

    void ApplyTo(ReplyScenario& scenario) const;
    // Values given here win over those of other.
    void FillFrom(const ScenarioOverride& other);
};

struct ExtendedBlock {
    size_t size = 72;  // 72 or 106 bytes: PPPoE account, PPPoE password, then the tail
    std::vector<uint8_t> tail;
};

struct Credentials {
    std::string user;  // UTF-8; compared with the set command's texts in the ANSI code page
    std::string password;
};

struct DeviceProfile {
    std::string name;  // UTF-8
    NameEncoding nameEncoding = NameEncoding::Ansi;
    MacAddress mac{};
    std::optional<Ipv4Bytes> ipv4Address;
    // The address its answers claim when that is not its own: a forged answer pointing the
    // scanner at another host (this computer, loopback, a broadcast or group address).
    std::optional<Ipv4Bytes> claimedIpv4Address;
    Ipv4Bytes subnetMask{255, 255, 255, 0};
    Ipv4Bytes gateway{};
    std::optional<Ipv6Bytes> ipv6Address;
    uint16_t httpPort = 80;
    uint16_t udpToolPort = 0;
    std::array<uint8_t, 4> networkMode{0xFF, 0xFF, 0xFF, 0xFF};
    std::string pppoeAccount;  // UTF-8
    std::string pppoePassword;
    std::string firmwareVersion;
    std::string modelCode = "107";  // decimal text, as the device sends it
    std::optional<ExtendedBlock> extended;
    std::optional<std::string> extendedText;
    std::vector<uint8_t> extraElements;  // raw elements appended to every reply
    bool answersSq610 = true;            // false: a host that owns its address without being a device
    bool leavesOnSignal = false;         // SIGUSR1 takes it off the LAN (main.cpp, leave_control)
    bool left = false;                   // it has left: it answers nothing any more
    std::optional<Credentials> credentials;
    ScenarioOverride scenarioOverride;        // this device's own knobs
    std::optional<OnvifProfile> onvif;        // answers WS-Discovery probes when present and enabled
    std::optional<HttpDeviceSettings> http;   // serves HTTP (ONVIF device service, CGI endpoints) when present
    std::optional<RecorderProfile> recorder;  // plays the recorder family's control port and search when present
};

// The mode bytes a device reports. A reply is read by pairs (PPPoE on unless byte 0 or 1
// is FF; then DHCP unless byte 2 or 3 is FF), while a set command turns a mode on with a
// single byte (01 FF FF FF, FF FF 01 FF); so a device reports both bytes of its pair.
constexpr std::array<uint8_t, 4> kReportedStatic{0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<uint8_t, 4> kReportedDhcp{0xFF, 0xFF, 0x01, 0x01};
constexpr std::array<uint8_t, 4> kReportedPppoe{0x01, 0x01, 0xFF, 0xFF};

// Text names used by the config file, the command line and the receive log.
const char* NameEncodingText(NameEncoding encoding);
std::optional<NameEncoding> NameEncodingFromText(const std::string& text);
std::optional<ReplyRoute> ReplyRouteFromText(const std::string& text);
std::optional<Malformation> MalformationFromText(const std::string& text);
// "static", "dhcp", "pppoe" (the reported forms above) or eight hex digits as they are.
std::optional<std::array<uint8_t, 4>> NetworkModeFromText(const std::string& text);
