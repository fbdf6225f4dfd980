/*
 * Runs the HTTP side of each simulated device that has http settings. Each device gets a
 * DeviceServers bundle with an optional plain server, TLS server and raw listener, one per
 * configured port. POSTs to the ONVIF device-service path go to the device's OnvifDeviceService.
 * Other GET and POST paths are matched against the configured endpoints, planned by
 * PlanEndpointReply and answered, and an unknown path gets a 404 scenario. Every request passes
 * through Record, which counts and logs under one mutex because the server threads call it at the
 * same time. Stop sets m_stopping, stops the servers and joins their threads, and the destructor
 * calls it.
 */
#include "sim/http_personality.h"

#include <httplib.h>
#include <strings.h>

#include <chrono>
#include <csignal>

#include "sim/http_auth_check.h"
#include "sim/http_endpoint_reply.h"
#include "sim/onvif_device_service.h"
#include "sim/raw_http_listener.h"
#include "sim/sim_text.h"
#include "sim/ws_username_token.h"

namespace {

// cpp-httplib refuses request bodies larger than this.
constexpr size_t kMaxRequestBody = 64 * 1024;
constexpr time_t kReadTimeoutSeconds = 5;
constexpr size_t kServerThreads = 4;
// The slice Pause sleeps in, which bounds how late it notices m_stopping.
constexpr auto kDelayStep = std::chrono::milliseconds(50);

// The first endpoint whose path is exactly equal wins, so a later duplicate path is never served.
const EndpointScenario* FindEndpoint(const HttpDeviceSettings& settings, const std::string& path)
{
    for (const EndpointScenario& e : settings.endpoints) {
        if (e.path == path)
            return &e;
    }
    return nullptr;
}

// Built per request for unknown paths. Its defaults ask for no authentication and add no delay.
EndpointScenario NotFound(const std::string& path)
{
    EndpointScenario e;
    e.path = path;
    e.status = 404;
    e.body = "<html><body>404 Not Found</body></html>";
    e.headers = {{"Content-Type", "text/html"}};
    return e;
}

int64_t RealSeconds()
{
    return WallClockMillis() / 1000;
}

// Fields every log entry starts with. The Authorization header passes through AuthorizationKind
// rather than going into the log as sent.
nlohmann::ordered_json EntryStart(const std::string& scheme, const std::string& source, const std::string& local,
                                  const std::string& method, const std::string& path, const std::string& authorization)
{
    return {{"timeMs", WallClockMillis()},
            {"personality", "http"},
            {"source", source},
            {"local", local},
            {"scheme", scheme},
            {"method", method},
            {"path", path},
            {"authorization", AuthorizationKind(authorization)}};
}

// Signals belong to the main thread's poll() loop; the server threads must not take them.
class SignalsBlocked {
public:
    // A thread created while this object lives inherits the blocked mask, which is how the server
    // threads started in Start avoid SIGINT and SIGTERM. The destructor restores the caller's own
    // mask.
    SignalsBlocked()
    {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        sigaddset(&block, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &block, &m_previous);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t m_previous{};
};

}  // namespace

// The handlers capture this bundle by reference, so it must keep its address while servers run.
// The nonce is made once per device and shared by all of its servers' replies. threads holds one
// listen thread per cpp-httplib server.
struct HttpPersonality::DeviceServers {
    HttpDeviceSettings settings;
    std::string address;
    std::string nonce = NewServerNonce();
    std::unique_ptr<OnvifDeviceService> onvif;
    std::unique_ptr<httplib::Server> http;
    std::unique_ptr<httplib::Server> https;
    std::unique_ptr<RawHttpListener> raw;
    std::vector<std::thread> threads;
};

HttpPersonality::HttpPersonality(const std::vector<DeviceProfile>& devices, ReceiveLog& log) : m_log(log)
{
    for (const DeviceProfile& d : devices) {
        if (!d.http)
            continue;
        // Held through unique_ptr so growing m_devices never moves a bundle the handlers point at.
        auto servers = std::make_unique<DeviceServers>();
        servers->settings = *d.http;
        // http.address comes first, then the device's IPv4 address. When neither is set, the
        // address stays empty and StartDevice refuses the device.
        servers->address = !d.http->address.empty() ? d.http->address
                           : d.ipv4Address          ? Ipv4ToDotted(d.ipv4Address->data())
                                                    : std::string();
        servers->onvif = std::make_unique<OnvifDeviceService>(d.http->onvif);
        m_devices.push_back(std::move(servers));
    }
}

HttpPersonality::~HttpPersonality()
{
    Stop();
}

HttpCounters HttpPersonality::Counters() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_counters;
}

// The log write stays inside the lock so counters and log lines advance together and entries from
// different server threads never interleave.
void HttpPersonality::Record(const nlohmann::ordered_json& entry, bool refused, bool onvif, bool clockSet)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_counters.requests;
    m_counters.refused += refused ? 1 : 0;
    m_counters.onvifRequests += onvif ? 1 : 0;
    m_counters.clockSets += clockSet ? 1 : 0;
    m_log.Write(entry);
}

bool HttpPersonality::Start(std::string& error)
{
    // The mask stays blocked for every device and is restored on any return. After a failure,
    // devices started earlier keep running until Stop.
    const SignalsBlocked blocked;
    for (auto& device : m_devices) {
        if (!StartDevice(*device, error))
            return false;
    }
    return true;
}

void HttpPersonality::Stop()
{
    // Set first so handlers waiting in Pause give up, letting stop() and join() finish sooner.
    m_stopping = true;
    for (auto& device : m_devices) {
        for (auto* server : {device->http.get(), device->https.get()}) {
            if (server != nullptr)
                server->stop();
        }
        for (std::thread& t : device->threads) {
            if (t.joinable())
                t.join();
        }
        // Clearing leaves nothing to join when the destructor calls Stop again after an explicit
        // Stop.
        device->threads.clear();
        if (device->raw)
            device->raw->Stop();
    }
}

namespace {

// Sleeps whole steps, so it can overshoot by up to one step. For 120 ms it sleeps three 50 ms
// steps, 150 ms in all, or less once stopping is set.
void Pause(uint32_t ms, const std::atomic<bool>& stopping)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kDelayStep);
}

// Content-Type is held back because set_content sets it from its second argument. If none is
// planned, text/plain is used, and if several are, the last wins.
void Reply(const PlannedReply& planned, httplib::Response& response)
{
    response.status = planned.status;
    std::string type = "text/plain";
    for (const auto& [key, value] : planned.headers) {
        if (strcasecmp(key.c_str(), "Content-Type") == 0)
            type = value;
        else
            response.set_header(key, value);
    }
    response.set_content(planned.body, type);
}

}  // namespace

bool HttpPersonality::StartDevice(DeviceServers& d, std::string& error)
{
    if (d.address.empty()) {
        error = "a device with http settings needs http.address or ipv4Address";
        return false;
    }
    // The scheme is inferred from the local port only. A status of 400 or more counts as refused,
    // and a new clock offset counts as a clock set. In SOAP 1.2 the action travels as a parameter
    // of Content-Type, which is why that header is logged as soapAction.
    const auto onvifHandler = [this, &d](const httplib::Request& request, httplib::Response& response) {
        const OnvifOutcome outcome = d.onvif->Handle(request.body, RealSeconds());
        auto entry = EntryStart(request.local_port == d.settings.httpsPort ? "https" : "http",
                                request.remote_addr + ":" + std::to_string(request.remote_port),
                                request.local_addr + ":" + std::to_string(request.local_port), request.method,
                                request.path, request.get_header_value("Authorization"));
        entry["soapAction"] = request.get_header_value("Content-Type");
        entry["operation"] = outcome.operation;
        entry["security"] = outcome.security;
        if (outcome.security) {
            entry["username"] = outcome.username;
            entry["created"] = outcome.created;
        }
        entry["deviceTime"] = CreatedFromSeconds(outcome.deviceSeconds);
        entry["result"] = outcome.result;
        entry["status"] = outcome.status;
        if (outcome.newClockOffset)
            entry["clockOffsetSeconds"] = *outcome.newClockOffset;
        Record(entry, outcome.status >= 400, true, outcome.newClockOffset.has_value());
        response.status = outcome.status;
        response.set_content(outcome.body, kSoapContentType);
    };
    // The scenario is copied so a found endpoint and the generated 404 go through the same code.
    // Only a 401 counts as refused. The entry is recorded before the delay, so the log shows the
    // arrival time, not the reply time.
    const auto endpointHandler = [this, &d](const httplib::Request& request, httplib::Response& response) {
        const EndpointScenario* found = FindEndpoint(d.settings, request.path);
        const EndpointScenario endpoint = found != nullptr ? *found : NotFound(request.path);
        const std::string authorization = request.get_header_value("Authorization");
        const PlannedReply planned = PlanEndpointReply(endpoint, d.settings, d.nonce, {request.method, authorization});
        auto entry = EntryStart(request.local_port == d.settings.httpsPort ? "https" : "http",
                                request.remote_addr + ":" + std::to_string(request.remote_port),
                                request.local_addr + ":" + std::to_string(request.local_port), request.method,
                                request.path, authorization);
        entry["result"] = found != nullptr ? planned.result : "not-found";
        entry["status"] = planned.status;
        Record(entry, planned.status == 401, false, false);
        Pause(endpoint.delayMs, m_stopping);
        Reply(planned, response);
    };
    // cpp-httplib tries handlers in the order they were registered, so the ONVIF route must be
    // added before the catch-all ".*" routes or they would take its requests.
    const auto configure = [&](httplib::Server& server) {
        // Each server gets its own pool of kServerThreads workers.
        server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
        server.set_payload_max_length(kMaxRequestBody);
        server.set_read_timeout(kReadTimeoutSeconds, 0);
        server.set_keep_alive_max_count(10);
        server.Post("/onvif/device_service", onvifHandler);
        server.Get(".*", endpointHandler);
        server.Post(".*", endpointHandler);
    };
    // Binding on the calling thread lets a port that is taken fail Start at once with a message.
    // listen_after_bind then blocks inside the new thread until stop().
    const auto listen = [&](std::unique_ptr<httplib::Server>& server, uint16_t port) {
        configure(*server);
        if (!server->bind_to_port(d.address, port)) {
            error = "cannot listen on " + d.address + ":" + std::to_string(port);
            return false;
        }
        d.threads.emplace_back([s = server.get()] { s->listen_after_bind(); });
        return true;
    };
    if (d.settings.port != 0) {
        d.http = std::make_unique<httplib::Server>();
        if (!listen(d.http, d.settings.port))
            return false;
    }
    if (d.settings.httpsPort != 0) {
        // The TLS server loads the certificate and key when constructed. is_valid is false when
        // they cannot be used, and then nothing listens on httpsPort.
        auto tls = std::make_unique<httplib::SSLServer>(d.settings.certFile.c_str(), d.settings.keyFile.c_str());
        if (!tls->is_valid()) {
            error = "cannot use certificate " + d.settings.certFile + " with key " + d.settings.keyFile;
            return false;
        }
        d.https = std::move(tls);
        if (!listen(d.https, d.settings.httpsPort))
            return false;
    }
    if (d.settings.rawPort != 0) {
        // The callback only plans and logs. It hands back the scenario along with the planned
        // reply because the piece, length, endless and hold-open settings are played only on this
        // port.
        d.raw = std::make_unique<RawHttpListener>([this, &d](const RawRequest& request) {
            const EndpointScenario* found = FindEndpoint(d.settings, request.path);
            RawReply reply{{}, found != nullptr ? *found : NotFound(request.path)};
            reply.reply = PlanEndpointReply(reply.shape, d.settings, d.nonce, {request.method, request.authorization});
            auto entry = EntryStart("raw", request.source, d.address + ":" + std::to_string(d.settings.rawPort),
                                    request.method, request.path, request.authorization);
            entry["result"] = found != nullptr ? reply.reply.result : "not-found";
            entry["status"] = reply.reply.status;
            Record(entry, reply.reply.status == 401, false, false);
            return reply;
        });
        // Open must succeed before Start, and its failure message comes back through error.
        if (!d.raw->Open(d.address, d.settings.rawPort, error))
            return false;
        d.raw->Start();
    }
    return true;
}
