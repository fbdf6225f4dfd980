#pragma once
// What a simulated device serves over HTTP: its ONVIF device service and CGI endpoints,
// each endpoint with a scenario of how it answers (or misbehaves).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class HttpAuthScheme { None, Basic, Digest };

struct HttpCredentials {
    std::string user;
    std::string password;
};

struct OnvifServiceSettings {
    std::optional<HttpCredentials> credentials;  // none: every operation is open
    int64_t clockOffsetSeconds = 0;              // the device clock minus real time
    uint32_t skewSeconds = 300;                  // how far Created may lie from the device clock
    bool dateTimeNeedsAuth = false;              // GetSystemDateAndTime only with a valid digest
    uint16_t httpPort = 80;                      // what GetNetworkProtocols reports; 0 leaves one out
    uint16_t httpsPort = 443;
    uint16_t rtspPort = 554;
    // The HTTP status of every SOAP Fault; unset: 400 for a refused sender, 500 for an
    // action the device lacks. Some devices send their faults with 200.
    std::optional<uint16_t> faultStatus;
    std::vector<std::string> unsupported;  // operations answered with ter:ActionNotSupported
    // Strict devices refuse a UsernameToken whose Nonce and Created they have seen before.
    bool rejectReplayedNonce = false;
};

// How a built-in device CGI answers: as a device does, or broken the ways devices break.
enum class FeatureReply {
    Answer,
    Error500,  // HTTP 500 and the connection closed
    Split,     // the answer in two TCP writes, the status phrase cut between them
    Silence,   // the request is read and never answered; the connection stays open
    Close,     // the connection closed without a word
    NotFound,  // a device without this CGI: 404
};

struct FeatureScenario {
    FeatureReply reply = FeatureReply::Answer;
    uint32_t delayMs = 0;                // before answering, once the request has come whole
    std::optional<HttpAuthScheme> auth;  // unset: the CGI's own default (sim/README.md)
};

struct ServerPageSettings {
    FeatureScenario scenario;
    std::string softwareVersion = "8.2.1";  // empty: no "Software Version=" line
    std::string pa = "0";                   // "1": an account is set; empty: no "pa=" line
    std::string ss = "2";                   // the password rule; empty: no "ss=" line
};

struct DefaultSettings {
    FeatureScenario scenario;
    // After answering a factory-default request the device reboots: for this long every
    // connection to its device ports is refused.
    uint32_t awayMs = 0;
    bool neverBack = false;  // the reboot never ends: the device stays away
};

struct ZephSettings {
    FeatureScenario scenario;
    std::string okPhrase = "Ok";  // the reason phrase of the answer: "HTTP/1.1 200 Ok"
};

// The device's built-in CGIs on its hand-written ports (rawPort, rawPorts, rawTlsPorts).
struct DeviceFeatureSettings {
    FeatureScenario firmware;
    DefaultSettings defaults;
    ServerPageSettings serverPage;
    FeatureScenario clock;
    FeatureScenario osd;
    FeatureScenario sddp;
    FeatureScenario accounts;
    FeatureScenario networkCgi;
    ZephSettings zeph;
    uint32_t splitPauseMs = 200;  // between the two writes of a split answer
};

struct EndpointScenario {
    std::string path;
    uint16_t status = 200;
    std::string reason;  // empty: the usual phrase of the status
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::optional<uint64_t> bodyBytes;    // a body of this many bytes instead of body
    std::optional<std::string> location;  // a 301 to this place unless status says otherwise
    HttpAuthScheme auth = HttpAuthScheme::None;
    std::vector<std::string> multipart;  // parts of a multipart/mixed body
    uint32_t delayMs = 0;                // before answering
    // Only the raw port plays these: cpp-httplib always frames its replies itself.
    uint32_t pieceBytes = 0;  // send in pieces of this size; 0 all at once
    uint32_t pieceDelayMs = 0;
    bool contentLength = true;
    bool neverClose = false;  // keep the connection open after the reply, until the client goes
    bool endless = false;     // the body repeats until the client goes
};

struct HttpDeviceSettings {
    std::string address;  // where to listen; empty: the device's ipv4Address
    uint16_t port = 0;    // 0: no plain HTTP server
    uint16_t httpsPort = 0;
    std::string certFile;
    std::string keyFile;
    uint16_t rawPort = 0;                        // the hand-written listener for replies cpp-httplib cannot give
    std::vector<uint16_t> rawPorts;              // more hand-written plain ports (8592 for the AI device)
    std::vector<uint16_t> rawTlsPorts;           // hand-written TLS ports (certFile, keyFile)
    std::optional<HttpCredentials> credentials;  // what endpoints with auth ask for
    std::string realm = "Tavrin Simulated Device";
    OnvifServiceSettings onvif;
    std::vector<EndpointScenario> endpoints;
    DeviceFeatureSettings features;
};
