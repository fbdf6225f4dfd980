/*
 * Runs a WS-Discovery search by type through a provider made by the services, plus a consumer
 * thread that turns collected services into records for the owner. Start stores the delivery
 * callback, starts the consumer unless one is still running, then sets up the search: provider, a
 * notification sink attached to it, and a random tag. The sink fills a vector; the consumer swaps
 * it out under engineLock, takes entries one at a time, logs them when Save Log is on and delivers
 * each acceptable record with its origin. State is shared through a shared_ptr so a detached
 * consumer can outlive the engine; ownerGone then blocks delivery.
 */
#include "discovery/wsd/wsd_discovery_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "comm/code_pages.h"
#include "comm/ip_addr.h"
#include "comm/url_text.h"
#include "discovery/discovery_log.h"
#include "discovery/onvif/onvif_log_lines.h"
#include "discovery/onvif/probe_match_parser.h"
#include "discovery/wsd/client_notification_sink.h"
#include "discovery/wsd/wsd_probe_provider.h"

namespace {

constexpr int kStartPollMs = 20;
constexpr int kStartPolls = 100;
constexpr int kStopPollMs = 50;
constexpr int kStopPolls = 80;
constexpr int kEntrySleepMs = 1;
constexpr int kEmptySleepMs = 200;
constexpr int kHostAnsiSize = 260;
constexpr int kNameUtf8Size = 40;
// Room for the entry's 39 characters in UTF-8 before decoding.
constexpr int kRawNameUtf8Size = 4 * 40;
constexpr int kRecordNameChars = 39;

std::string HostAnsi(const WsdServiceEntry& entry)
{
    char host[kHostAnsiSize];
    WideToAnsi(host, entry.host, kHostAnsiSize, kHostAnsiSize);
    return host;
}

// A dual-stack device's IPv6 address, when it is one a device can have.
RecordOrigin OriginOfWsdEntry(const WsdServiceEntry& entry)
{
    // sender and heardOn stay empty: the entry does not tell them.
    RecordOrigin origin;
    char host[kHostAnsiSize];
    WideToAnsi(host, entry.ipv6Host, kHostAnsiSize, kHostAnsiSize);
    IpAddr address;
    // An empty ipv6Host, text that does not parse, or an IPv4 text each give an origin without an
    // IPv6 address.
    if (host[0] == '\0' || !IpAddrFromText(host, &address) || address.family != kIpFamilyV6)
        return origin;
    std::array<uint8_t, 16> bytes{};
    // address.v6 holds eight 16-bit groups, each written high byte first: group 0x2001 gives bytes
    // 0x20, 0x01.
    for (size_t i = 0; i < 8; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(address.v6[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(address.v6[i]);
    }
    if (IsDeviceIpv6(bytes.data()))
        origin.ipv6Address = bytes;
    return origin;
}

bool AllZero(const uint8_t* bytes, size_t size)
{
    return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; });
}

// The name scope's text as the probe path takes it: '+' and "%hh" decoded, then escapes
// decoded once more (ProbeMatch parser and record step).
void DecodedName(const WsdServiceEntry& entry, char* out)
{
    char raw[kRawNameUtf8Size];
    WideToUtf8(raw, entry.name, kRawNameUtf8Size, static_cast<int>(kWsdNameChars));
    int count = kRecordNameChars;
    PercentDecode(DecodeScopeName(raw).c_str(), out, &count);
}

}  // namespace

struct WsdDiscoveryEngine::State {
    explicit State(WsdEngineServices s) : services(std::move(s)), log(services.logPath) {}

    WsdEngineServices services;
    DiscoveryLog log;
    std::atomic<bool> saveLog{false};

    std::mutex engineLock;
    CClientNotificationSink* sink = nullptr;  // a reference of the consumer's own

    WorkerFlags consumer;

    std::mutex ownerLock;
    bool ownerGone = false;
    DiscoverySink deliver;

    // Delivery runs under ownerLock, so one in progress finishes before the destructor sets
    // ownerGone, and none starts after.
    void Notify(const DeviceRecord& record, const RecordOrigin& origin)
    {
        std::lock_guard<std::mutex> guard(ownerLock);
        if (!ownerGone && deliver)
            deliver(&record, DISC_WSD_RECORD, origin);
    }

    // The new sink gets its reference before the old one is released, so setting the same sink
    // again never lets its count reach zero in between.
    void SetSink(CClientNotificationSink* newSink)
    {
        std::lock_guard<std::mutex> guard(engineLock);
        if (newSink != nullptr)
            newSink->AddRef();
        if (sink != nullptr)
            sink->Release();
        sink = newSink;
    }
};

namespace {

using State = WsdDiscoveryEngine::State;

void Refill(State& state, std::vector<WsdServiceEntry>& batch)
{
    // Swaps only when the consumer's batch is empty, so entries already taken out are never
    // swapped back; engineLock keeps SetSink from releasing the sink during the swap.
    std::lock_guard<std::mutex> guard(state.engineLock);
    if (batch.empty() && state.sink != nullptr)
        state.sink->TrySwap(batch);
}

void Consume(State& state, const WsdServiceEntry& entry)
{
    // The log gets a line for each entry, with its undecoded name, even for entries
    // RecordFromWsdEntry then refuses.
    if (state.saveLog) {
        char name[kNameUtf8Size];
        WideToUtf8(name, entry.name, kNameUtf8Size, static_cast<int>(kWsdNameChars));
        state.log.AppendLine(WsdLogLine(HostAnsi(entry), entry.port, name));
    }
    if (const auto record = RecordFromWsdEntry(entry, state.services.locals))
        state.Notify(*record, OriginOfWsdEntry(entry));
}

void ConsumerBody(std::shared_ptr<State> state, std::stop_token stop)
{
    // started is set before the loop so Start's wait loop sees the thread is up; the lambda's copy
    // of the shared_ptr keeps State alive for the thread.
    state->consumer.finished = 0;
    state->consumer.started = 1;
    state->consumer.running = 1;
    std::vector<WsdServiceEntry> batch;
    while (!stop.stop_requested()) {
        Refill(*state, batch);
        if (!batch.empty()) {
            // Entries are copied out from the front one at a time, with a 1 ms pause after each
            // and 200 ms when none waits.
            const WsdServiceEntry entry = batch.front();
            batch.erase(batch.begin());
            Consume(*state, entry);
            state->services.clock.SleepMs(kEntrySleepMs);
        } else {
            state->services.clock.SleepMs(kEmptySleepMs);
        }
    }
    // The consumer's sink reference is dropped on exit, and finished is set only after that, so
    // the destructor joins a thread already done with the sink.
    state->SetSink(nullptr);
    state->consumer.running = 0;
    state->consumer.finished = 1;
}

}  // namespace

std::u16string WsdSearchTag(unsigned random)
{
    char text[16];
    // random % 100000 keeps at most five digits: 1234567 gives "Tag34567"; the ASCII text is then
    // widened char by char.
    std::snprintf(text, sizeof text, "Tag%05u", random % 100000u);
    return std::u16string(text, text + std::strlen(text));
}

std::optional<DeviceRecord> RecordFromWsdEntry(const WsdServiceEntry& entry, const std::vector<LocalIpv4>& locals)
{
    DeviceRecord record;
    // Zeroed so every field not set below reads as zero.
    std::memset(&record, 0, sizeof record);
    IpAddr address;
    const std::string host = HostAnsi(entry);
    IpAddrFromText(host.c_str(), &address);
    // An empty host or port 0 refuses the entry whatever the parse gave.
    if (host.empty() || entry.port == 0)
        return std::nullopt;
    // Any family other than IPv6 takes the IPv4 branch.
    if (address.family == kIpFamilyV6) {
        record.ipVersion = kIpVersion6;
        for (size_t i = 0; i < 8; ++i) {
            record.ipv6Address[2 * i] = static_cast<uint8_t>(address.v6[i] >> 8);
            record.ipv6Address[2 * i + 1] = static_cast<uint8_t>(address.v6[i]);
        }
        if (!IsDeviceIpv6(record.ipv6Address))
            return std::nullopt;
    } else {
        record.ipVersion = kIpVersion4;
        std::memcpy(record.ipv4Address, address.v4, 4);
        const Ipv4 v4{address.v4[0], address.v4[1], address.v4[2], address.v4[3]};
        // A host outside the local subnets, or one with an all-zero MAC, is refused.
        if (!IsLocalDeviceIpv4(v4, locals) || AllZero(entry.mac, sizeof entry.mac))
            return std::nullopt;
    }
    // Both HTTP ports take the entry's single port.
    record.httpPort = entry.port;
    record.httpPortAlt = entry.port;
    DecodedName(entry, record.name);
    record.sourceKind = SourceKind::kOnvif;
    record.modelCode = kModelCodeOtherOnvif;
    std::memcpy(record.mac, entry.mac, sizeof record.mac);
    record.flags = RecordFlag::kValid;
    return record;
}

WsdDiscoveryEngine::WsdDiscoveryEngine(WsdEngineServices services)
    : m_state(std::make_shared<State>(std::move(services)))
{
}

WsdDiscoveryEngine::~WsdDiscoveryEngine()
{
    // The provider is detached first so no notification follows; then the engine's m_notify and
    // m_sink references are dropped, and the consumer gets up to 80 polls of 50 ms (4 s) to finish
    // before it is detached. ownerGone is set last under ownerLock so a detached consumer delivers
    // nothing more.
    if (m_attached)
        m_provider->Detach();
    m_provider.reset();
    if (m_notify != nullptr)
        m_notify->Release();
    if (m_sink != nullptr)
        m_sink->Release();
    RequestStop();
    // A consumer still busy holds its own reference to the state and ends by itself.
    for (int i = 0; i < kStopPolls && m_state->consumer.finished != 1; ++i)
        m_state->services.clock.SleepMs(kStopPollMs);
    if (m_consumer.joinable()) {
        if (m_state->consumer.finished == 1)
            m_consumer.join();
        else
            m_consumer.detach();
    }
    std::lock_guard<std::mutex> guard(m_state->ownerLock);
    m_state->ownerGone = true;
}

void WsdDiscoveryEngine::Start(const ScanSettings& settings, DiscoverySink sink, std::stop_token stop)
{
    {
        std::lock_guard<std::mutex> guard(m_state->ownerLock);
        m_state->deliver = std::move(sink);
    }
    m_state->saveLog = (settings.scanFlags & ScanFlag::kSaveLog) != 0;
    // The log is emptied at each Start, whether or not saveLog is on.
    m_state->log.Truncate();
    m_stop.Begin(std::move(stop));
    // A consumer is started only when none exists or the last one finished; its flags are reset
    // first, then Start waits up to 100 polls of 20 ms (2 s) for the thread to set started.
    if (!m_consumer.joinable() || m_state->consumer.finished == 1) {
        if (m_consumer.joinable())
            m_consumer.join();
        m_state->consumer.running = 0;
        m_state->consumer.finished = 1;
        m_state->consumer.started = 0;
        m_consumer = std::jthread([state = m_state, token = m_stop.token()] { ConsumerBody(state, token); });
        for (int i = 0; i < kStartPolls && m_state->consumer.started == 0; ++i)
            m_state->services.clock.SleepMs(kStartPollMs);
    }
    // The listening time IsRunning measures starts here, before the search is set up.
    m_startedAtMs = m_state->services.clock.NowMs();
    // A later Start finds m_provider already set, so its result is kWsdFail.
    m_searchResult = SetUpSearch();
}

bool WsdDiscoveryEngine::IsRunning() const
{
    // Needs both a running consumer and fewer than kWsdSearchListenMs (4000 ms) since Start.
    return m_state->consumer.running == 1 && m_state->services.clock.NowMs() - m_startedAtMs < kWsdSearchListenMs;
}

void WsdDiscoveryEngine::RequestStop()
{
    m_stop.Request();
}

int32_t WsdDiscoveryEngine::SetUpSearch()
{
    // The steps run in order: provider, IPv4 family, sink, notify interface, sink into State,
    // Attach, tag, SearchByType. A failing step returns its code and leaves what was made for the
    // destructor to release.
    if (m_provider)
        return kWsdFail;  // one search per engine
    m_provider = m_state->services.makeProvider ? m_state->services.makeProvider() : nullptr;
    if (!m_provider)
        return kWsdFail;
    if (const int32_t result = m_provider->SetAddressFamily(kWsdAddressFamilyIpv4); result != kWsdOk)
        return result;
    // The sink starts with one reference, held in m_sink; QueryInterface adds m_notify's, SetSink
    // the consumer's and Attach the provider's.
    m_sink = new CClientNotificationSink(m_state->services.arp, m_state->services.clock);
    void* notify = nullptr;
    if (const int32_t result = m_sink->QueryInterface(kIidProviderNotify, &notify); result != kWsdOk)
        return result;
    m_notify = static_cast<IWSDiscoveryProviderNotify*>(notify);
    m_state->SetSink(m_sink);
    if (const int32_t result = m_provider->Attach(m_notify); result != kWsdOk)
        return result;
    m_attached = true;
    // One generator for all engines, seeded from wall-clock seconds at the first set-up;
    // randomLock keeps engines on different threads from drawing at the same moment.
    static std::mutex randomLock;
    static std::minstd_rand random(static_cast<unsigned>(m_state->services.clock.WallSeconds()));
    {
        std::lock_guard<std::mutex> guard(randomLock);
        m_tag = WsdSearchTag(static_cast<unsigned>(random()));
    }
    const WsdQualifiedName device{kWsdSearchNamespace, kWsdSearchPrefix, kWsdSearchType};
    return m_provider->SearchByType({device}, m_tag);
}
