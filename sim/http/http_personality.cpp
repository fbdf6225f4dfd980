/*
 * Runs the HTTP side of each simulated device that has http settings. Each such device can get a
 * cpp-httplib server for plain HTTP and one for HTTPS, both carrying the ONVIF device service and
 * the scenario endpoints. It can also get hand-written raw listeners, which share one
 * DeviceServerContext. The constructor only prepares per-device state: Start binds the ports and
 * launches the threads, and Stop halts the servers and joins their threads. Every handler reports
 * through Record, which updates the counters and writes the log line under one mutex, so
 * concurrent server threads cannot interleave them.
 */
#include "sim/http/http_personality.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <strings.h>

#include <chrono>
#include <csignal>

#include "sim/core/sim_text.h"
#include "sim/http/device_exchange.h"
#include "sim/http/device_http_state.h"
#include "sim/http/http_auth_check.h"
#include "sim/http/http_endpoint_reply.h"
#include "sim/http/http_record_entries.h"
#include "sim/http/onvif_device_service.h"
#include "sim/http/raw_http_listener.h"
#include "sim/http/ws_username_token.h"

namespace {

// cpp-httplib refuses larger bodies rather than handing them to a handler.
constexpr size_t kMaxRequestBody = 64 * 1024;
constexpr time_t kReadTimeoutSeconds = 5;
constexpr size_t kServerThreads = 4;
// How often Pause checks the stop flag, so a stopping server waits about this long at most for a
// delayed reply.
constexpr auto kDelayStep = std::chrono::milliseconds(50);

// Exact match on the request path, which cpp-httplib gives without the query. With duplicate
// paths, the first entry wins.
const EndpointScenario* FindEndpoint(const HttpDeviceSettings& settings, const std::string& path)
{
    for (const EndpointScenario& e : settings.endpoints) {
        if (e.path == path)
            return &e;
    }
    return nullptr;
}

// Used for any path no endpoint lists. It goes through PlanEndpointReply like a listed endpoint,
// with the defaults of no auth and no delay.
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

// Signals belong to the main thread's poll() loop; the server threads must not take them.
class SignalsBlocked {
public:
    // Threads created while this object lives copy the blocked mask from their creator. The
    // caller's previous mask is saved so the destructor can restore it.
    SignalsBlocked()
    {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        sigaddset(&block, SIGTERM);
        sigaddset(&block, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &block, &m_previous);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t m_previous{};
};

}  // namespace

// Owned through a unique_ptr in m_devices so its address stays fixed, because handlers and
// listener callbacks capture it by reference.
struct HttpPersonality::DeviceServers {
    size_t deviceIndex = 0;
    HttpDeviceSettings settings;
    std::string address;
    std::string nonce = NewServerNonce();
    std::unique_ptr<OnvifDeviceService> onvif;
    std::unique_ptr<DeviceHttpState> state;
    std::unique_ptr<DeviceServerContext> context;
    std::unique_ptr<httplib::Server> http;
    std::unique_ptr<httplib::Server> https;
    std::vector<std::unique_ptr<RawHttpListener>> raw;
    std::vector<std::thread> threads;
};

namespace {

DeviceIdentity IdentityOf(const DeviceProfile& d, const std::string& address)
{
    return {d.name,    address, Ipv4ToDotted(d.subnetMask.data()), Ipv4ToDotted(d.gateway.data()), MacColonText(d.mac),
            d.httpPort};
}

}  // namespace

// Devices without http settings get no entry, but deviceIndex keeps their position in the full
// list, so Leave takes that same index.
HttpPersonality::HttpPersonality(const std::vector<DeviceProfile>& devices, ReceiveLog& log) : m_log(log)
{
    for (size_t i = 0; i < devices.size(); ++i) {
        const DeviceProfile& d = devices[i];
        if (!d.http)
            continue;
        auto servers = std::make_unique<DeviceServers>();
        servers->deviceIndex = i;
        servers->settings = *d.http;
        // The http address comes first, then the dotted ipv4Address, and otherwise empty, which
        // StartDevice reports as an error.
        servers->address = !d.http->address.empty() ? d.http->address
                           : d.ipv4Address          ? Ipv4ToDotted(d.ipv4Address->data())
                                                    : std::string();
        servers->onvif = std::make_unique<OnvifDeviceService>(d.http->onvif);
        servers->state =
            std::make_unique<DeviceHttpState>(IdentityOf(d, servers->address), d.http->features.serverPage.pa);
        m_devices.push_back(std::move(servers));
    }
}

// Runs the state's Leave, then stops both httplib servers. Their threads are left for Stop to
// join.
void HttpPersonality::Leave(size_t deviceIndex)
{
    for (auto& device : m_devices) {
        if (device->deviceIndex != deviceIndex)
            continue;
        device->state->Leave();
        for (auto* server : {device->http.get(), device->https.get()}) {
            if (server != nullptr)
                server->stop();
        }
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

// Runs concurrently on server threads. The log write stays inside the lock, so log lines and
// counts advance together.
void HttpPersonality::Record(const nlohmann::ordered_json& entry, bool refused, bool onvif, bool clockSet)
{
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_counters.requests;
    m_counters.refused += refused ? 1 : 0;
    m_counters.onvifRequests += onvif ? 1 : 0;
    m_counters.clockSets += clockSet ? 1 : 0;
    m_log.Write(entry);
}

// The block covers every StartDevice call, so all threads they create start with these signals
// blocked. The first failure returns at once, and servers already started keep running until Stop.
bool HttpPersonality::Start(std::string& error)
{
    const SignalsBlocked blocked;
    for (auto& device : m_devices) {
        if (!StartDevice(*device, error))
            return false;
    }
    return true;
}

// The stop flag is set first, so a handler sleeping in Pause returns within one kDelayStep and the
// joins do not wait out a long delay. Clearing threads lets a second call, such as the one from
// the destructor, skip the joins.
void HttpPersonality::Stop()
{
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
        device->threads.clear();
        for (auto& listener : device->raw)
            listener->Stop();
    }
}

namespace {

// Sleeps in kDelayStep slices and checks the flag between them. For example, 120 ms takes three 50
// ms sleeps and ends about 30 ms late.
void Pause(uint32_t ms, const std::atomic<bool>& stopping)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kDelayStep);
}

// Content-Type is held back because set_content sets it. It is matched in any letter case, the
// last one listed wins, and text/plain is used when none is given.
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
    const auto onvifHandler = [this, &d](const httplib::Request& request, httplib::Response& response) {
        const OnvifOutcome outcome = d.onvif->Handle(request.body, RealSeconds());
        // The scheme is inferred from the local port: a request to httpsPort is logged as https.
        auto entry = HttpEntryStart(request.local_port == d.settings.httpsPort ? "https" : "http",
                                    request.remote_addr + ":" + std::to_string(request.remote_port),
                                    request.local_addr + ":" + std::to_string(request.local_port), request.method,
                                    request.path, request.get_header_value("Authorization"));
        AddOnvifOutcome(entry, request.get_header_value("Content-Type"), outcome);
        // Anything but an answer or a clock set counts as refused, which covers SOAP faults. A
        // clock set is counted only when the service returns a new offset.
        Record(entry, outcome.result != "answered" && outcome.result != "clock-set", true,
               outcome.newClockOffset.has_value());
        response.status = outcome.status;
        response.set_content(outcome.body, kSoapContentType);
    };
    const auto endpointHandler = [this, &d](const httplib::Request& request, httplib::Response& response) {
        const EndpointScenario* found = FindEndpoint(d.settings, request.path);
        const EndpointScenario endpoint = found != nullptr ? *found : NotFound(request.path);
        const std::string authorization = request.get_header_value("Authorization");
        const PlannedReply planned = PlanEndpointReply(endpoint, d.settings, d.nonce, {request.method, authorization});
        auto entry = HttpEntryStart(request.local_port == d.settings.httpsPort ? "https" : "http",
                                    request.remote_addr + ":" + std::to_string(request.remote_port),
                                    request.local_addr + ":" + std::to_string(request.local_port), request.method,
                                    request.path, authorization);
        // An unlisted path is logged as not-found whatever the plan says. Only a 401 counts as
        // refused.
        entry["result"] = found != nullptr ? planned.result : "not-found";
        entry["status"] = planned.status;
        Record(entry, planned.status == 401, false, false);
        // The entry's time was taken before this delay, so the log shows arrival, not the time of
        // answering.
        Pause(endpoint.delayMs, m_stopping);
        Reply(planned, response);
    };
    const auto configure = [&](httplib::Server& server) {
        // Each server gets its own pool of kServerThreads workers, so delayed replies occupy one
        // worker each.
        server.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
        server.set_payload_max_length(kMaxRequestBody);
        server.set_read_timeout(kReadTimeoutSeconds, 0);
        server.set_keep_alive_max_count(10);
        // Registered before the catch-all POST, because cpp-httplib takes the first pattern that
        // matches.
        server.Post("/onvif/device_service", onvifHandler);
        server.Get(".*", endpointHandler);
        server.Post(".*", endpointHandler);
    };
    const auto listen = [&](std::unique_ptr<httplib::Server>& server, uint16_t port) {
        configure(*server);
        // Binding on the calling thread lets a busy port fail Start synchronously. Only the accept
        // loop runs on the new thread.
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
        // The certificate and key are checked before binding, so a bad pair fails without opening
        // the HTTPS port.
        auto tls = std::make_unique<httplib::SSLServer>(d.settings.certFile.c_str(), d.settings.keyFile.c_str());
        if (!tls->is_valid()) {
            error = "cannot use certificate " + d.settings.certFile + " with key " + d.settings.keyFile;
            return false;
        }
        d.https = std::move(tls);
        if (!listen(d.https, d.settings.httpsPort))
            return false;
    }
    return StartRawPorts(d, error);
    return true;
}

bool HttpPersonality::StartRawPorts(DeviceServers& d, std::string& error)
{
    // One context per device, shared by all its raw listeners and holding references into d.
    d.context = std::make_unique<DeviceServerContext>(
        DeviceServerContext{d.settings, d.nonce, *d.onvif, *d.state,
                            [this](const nlohmann::ordered_json& entry, bool refused, bool onvif, bool clockSet) {
                                Record(entry, refused, onvif, clockSet);
                            }});
    std::shared_ptr<TlsContext> tls;
    // Loaded once, only when a TLS raw port exists, and shared by every TLS port.
    if (!d.settings.rawTlsPorts.empty()) {
        tls = std::make_shared<TlsContext>(d.settings.certFile, d.settings.keyFile);
        if (!tls->Load(error))
            return false;
    }
    // Ports are opened in order rawPort, rawPorts, rawTlsPorts. For example, 8080, {8592} and
    // {8443} give three listeners, only the last with TLS, because a null context means plain TCP.
    std::vector<std::pair<uint16_t, std::shared_ptr<TlsContext>>> ports;
    if (d.settings.rawPort != 0)
        ports.emplace_back(d.settings.rawPort, nullptr);
    for (const uint16_t port : d.settings.rawPorts)
        ports.emplace_back(port, nullptr);
    for (const uint16_t port : d.settings.rawTlsPorts)
        ports.emplace_back(port, tls);
    for (const auto& [port, context] : ports) {
        auto listener = std::make_unique<RawHttpListener>(
            [&d](DeviceConnection& connection, const RawConnectionInfo& info, const std::atomic<bool>& stop) {
                ServeDeviceConnection(connection, info, *d.context, stop);
            },
            context);
        // Listeners already started before a failed Open stay in d.raw, so Stop still stops them.
        if (!listener->Open(d.address, port, error))
            return false;
        listener->Start();
        d.raw.push_back(std::move(listener));
    }
    return true;
}
