#pragma once
// The one front for HTTP requests to devices. Features and batch jobs ask through a
// DeviceHttp; the programs give SystemDeviceHttp, tests a fake (tests/support/
// fake_device_http.h). Which transport a request takes is the caller's choice, fixed per
// request by what its device expects; comm/TRANSPORTS.md says which caller uses which.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "comm/outcome.h"
#include "platform/arp.h"
#include "platform/clock.h"

enum class DeviceTransport {
    kSocket,  // our HTTP/1.0 client over a plain socket (comm/http_get.h): Basic only, no TLS
    kCurl,    // libcurl (comm/curl_session.h): HTTPS, any authentication, POST and uploads
};

struct DeviceRequest {
    std::string host;  // numeric address text or a name
    uint16_t port = 80;
    std::string target = "/";  // path and query
    std::string user;          // empty: no credentials are sent
    std::string password;
    DeviceTransport transport = DeviceTransport::kSocket;
    bool https = false;              // libcurl only
    bool anyAuthentication = false;  // libcurl only: else Basic
    uint32_t timeoutMs = 8000;
    // Bytes of the reply kept in DeviceReply::text. A socket reply is collected up to
    // max(replyLimit + 1, 512 KiB) bytes; one longer than that counts as too large.
    size_t replyLimit = 512 * 1024;
    std::string userAgent;  // libcurl only; empty: the default
};

struct DeviceReply {
    Outcome outcome;        // kOk when a reply came (whatever its status)
    int status = 0;         // the HTTP status of the reply's status line, 0 when none was read
    std::string text;       // the reply as received, head included, cut to the request's replyLimit
    uint64_t received = 0;  // bytes received before the cut
};

// Bytes sent so far and the whole size, while an upload runs.
using UploadProgress = std::function<void(uint64_t sent, uint64_t total)>;

class DeviceHttp {
public:
    virtual ~DeviceHttp() = default;
    virtual DeviceReply Get(const DeviceRequest& request, std::stop_token stop = {}) = 0;
    // Always over libcurl; url is the whole URL, headers up to two header lines.
    virtual DeviceReply Post(const DeviceRequest& request, const std::string& url, const std::string& header1,
                             const std::string& header2, std::string_view body, std::stop_token stop = {}) = 0;
    // A multipart form with the file under fieldName, always over libcurl.
    virtual DeviceReply Upload(const DeviceRequest& request, const std::string& filePathUtf8,
                               const std::string& fieldName, const UploadProgress& progress,
                               std::stop_token stop = {}) = 0;
    // A request text the caller built whole, over a plain socket within fixed limits
    // (comm/raw_request.h).
    virtual DeviceReply Raw(const std::string& host, uint16_t port, std::string_view requestBytes) = 0;
    // The MAC that answers at host now, read from the kernel's neighbour table right after a TCP
    // connection to host:port is made; nothing when host is on none of our subnets, unreachable,
    // or without an entry (platform/arp.h, NeighbourMacAfterConnect, reads it). No transport
    // reads it yet: the lab plays many devices behind one interface, so one MAC answers for all
    // of them, and every lab job would fail; it waits for the lab to give each device address
    // its own MAC. Fakes answer nothing unless a test plays another device at the address.
    virtual std::optional<MacAddress> AddressHolder(const std::string& host, uint16_t port, std::stop_token stop = {})
    {
        (void)host, (void)port, (void)stop;
        return std::nullopt;
    }
};

// The real transports, waiting on clock.
std::unique_ptr<DeviceHttp> MakeSystemDeviceHttp(Clock& clock);
// The real transports on the system clock, for the whole process.
DeviceHttp& SystemDeviceHttp();
