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
    std::optional<HttpCredentials> credentials;  // what endpoints with auth ask for
    std::string realm = "Tavrin Simulated Device";
    OnvifServiceSettings onvif;
    std::vector<EndpointScenario> endpoints;
};
