/*
 * Runs an ONVIF scan on two worker threads that share one State through shared_ptr, so State
 * outlives the engine while a worker still holds it. Start stores the sink and settings, starts
 * the match worker, truncates the log and then starts the probe driver. The probe driver
 * multicasts probes into the device map, turns a map snapshot into records and, for a deep scan,
 * sends probes whose matches QueueMatch puts in the queue. It then clears matchWorker.running, and
 * the match worker leaves its loop and reports DISC_ONVIF_DONE. The destructor stops both workers
 * and cuts the sink under ownerLock.
 */
#include "discovery/onvif/onvif_discovery_engine.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include "discovery/discovery_log.h"
#include "discovery/onvif/deep_match_record.h"
#include "discovery/onvif/onvif_multicast_probe.h"

namespace {

constexpr int kDeepSendPollMs = 100;
constexpr int kDeepSendPolls = 50;
constexpr int kDeepWaitPollMs = 200;
constexpr int kBusyWorkerSleepMs = 1;
constexpr int kIdleWorkerSleepMs = 50;
constexpr int kGoingIdleSleepMs = 200;

}  // namespace

struct OnvifDiscoveryEngine::State {
    // log is built from services.logPath, which works because services is declared before log.
    explicit State(OnvifEngineServices s) : services(std::move(s)), log(services.logPath) {}

    OnvifEngineServices services;
    DiscoveryLog log;
    ScanSettings settings;
    std::vector<LocalIpv4> locals;

    std::mutex queueLock;
    std::deque<ProbeMatchEntry> matchQueue;

    // The match worker sets idle to 1 after kMatchIdleAfterMs without a match; ProbeAndWait stops
    // waiting once it is 1.
    std::atomic<int> idle{0};
    std::atomic<int64_t> lastActivityMs{0};
    // QueueMatch takes matches only while this is 1, from Start until the probe driver finishes.
    std::atomic<int> acceptMatches{0};
    // Stays 1 during a deep probe send; the destructor waits on it for up to 50 × 100 ms = 5 s.
    std::atomic<int> deepProbeSending{0};

    WorkerFlags probeDriver;
    WorkerFlags matchWorker;

    // The owner's side, cut when the engine is destroyed.
    std::mutex ownerLock;
    bool ownerGone = false;
    DiscoverySink sink;

    Clock& clock() { return services.clock; }
    bool BothRunning(const std::stop_token& stop) const
    {
        return probeDriver.running == 1 && matchWorker.running == 1 && !stop.stop_requested();
    }

    bool OwnerActive(const std::stop_token& stop)
    {
        std::lock_guard<std::mutex> guard(ownerLock);
        return !ownerGone && !stop.stop_requested();
    }

    void Notify(const DeviceRecord* record, uint32_t code, const RecordOrigin& origin = {})
    {
        std::lock_guard<std::mutex> guard(ownerLock);
        // The sink runs under ownerLock, so the destructor cannot set ownerGone during a call, and
        // the sink is never called afterwards.
        if (!ownerGone && sink)
            sink(record, code, origin);
    }

    std::vector<Ipv4> ProbingAddresses() const
    {
        std::vector<Ipv4> probing;
        for (size_t i = 0; i < locals.size() && i < kMaxProbingAddresses; ++i)
            probing.push_back(locals[i].address);
        return probing;
    }

    void QueueMatch(const char* xaddrs, const char* scopes, const char* messageId)
    {
        if (acceptMatches != 1 || xaddrs == nullptr || scopes == nullptr)
            return;
        std::lock_guard<std::mutex> guard(queueLock);
        // Once 1024 matches are waiting, further ones are dropped.
        if (matchQueue.size() < kMaxQueuedMatches)
            matchQueue.push_back(MakeProbeMatchEntry(xaddrs, scopes, messageId));
    }
};

namespace {

using State = OnvifDiscoveryEngine::State;

void RunMulticastStep(State& state, const std::stop_token& stop)
{
    const MulticastProbeContext context{state.services.network, state.clock(),
                                        [&stop] { return !stop.stop_requested(); },
                                        [&state](const uint8_t* data, size_t size) {
                                            // Every datagram that ParseProbeMatch accepts goes
                                            // into the shared device map, not into the queue.
                                            if (const auto match = ParseProbeMatch(data, size))
                                                state.services.deviceMap.Add(*match);
                                        }};
    RunMulticastProbe(state.ProbingAddresses(), ProbeBursts(state.settings.scanSpeed), context);
}

void RunMapStep(State& state, const std::stop_token& stop)
{
    const OnvifRecordContext context{
        state.locals,
        state.services.arp,
        state.services.macRanges,
        state.settings,
        state.log,
        [&state, &stop] { return state.matchWorker.running == 1 && !stop.stop_requested(); },
        [&state](const DeviceRecord& record, const RecordOrigin& origin) {
            state.Notify(&record, DISC_ONVIF_RECORD, origin);
        }};
    // The record step works on a copy, so the map's lock is not held while records are made.
    RecordsFromDeviceMap(state.services.deviceMap.Snapshot(), context);
}

bool DeepGoesOn(State& state, const std::stop_token& stop)
{
    return state.BothRunning(stop) && state.OwnerActive(stop);
}

void ProbeAndWait(State& state, const Ipv4& target, const std::stop_token& stop)
{
    const int64_t sentAt = state.clock().NowMs();
    state.deepProbeSending = 1;
    const DeepProbeClient::Handlers handlers{[&state, &stop](const char* xaddrs, const char* scopes, const char* id) {
                                                 if (!stop.stop_requested())
                                                     state.QueueMatch(xaddrs, scopes, id);
                                             },
                                             [&state, &stop] { return DeepGoesOn(state, stop); }};
    state.services.deepProbe->Probe(target, handlers);
    state.deepProbeSending = 0;
    // Waits up to 8500 ms after the send, in 200 ms steps, so it can run over by one step. It
    // returns early when the match worker is idle or a worker has stopped.
    while (state.clock().NowMs() - sentAt < kDeepWaitMs && state.idle == 0 && state.BothRunning(stop))
        state.clock().SleepMs(kDeepWaitPollMs);
}

void RunDeepScan(State& state, const std::stop_token& stop)
{
    if (!state.services.deepProbe)
        return;
    const size_t probing = std::min(state.locals.size(), kMaxProbingAddresses);
    // Each round probes the multicast group and then each probing address's subnet broadcast.
    // Example: two addresses give 3 targets per round, 9 over 3 rounds, each waiting up to 8.5 s.
    for (int round = 0; round < kDeepScanRounds && DeepGoesOn(state, stop); ++round) {
        ProbeAndWait(state, kWsDiscoveryGroup, stop);
        for (size_t i = 0; i < probing; ++i) {
            if (!DeepGoesOn(state, stop))
                break;
            ProbeAndWait(state, DeepBroadcastAddress(state.locals[i]), stop);
        }
    }
}

void ProbeDriverBody(std::shared_ptr<State> state, std::stop_token stop)
{
    state->probeDriver.finished = 0;
    state->probeDriver.started = 1;
    state->probeDriver.running = 1;
    RunMulticastStep(*state, stop);
    RunMapStep(*state, stop);
    if (state->settings.scanFlags & ScanFlag::kOnvifDeep)
        RunDeepScan(*state, stop);
    // Matches are refused before the match worker is told to end.
    state->acceptMatches = 0;
    // Tells the match worker that no more matches come.
    state->matchWorker.running = 0;
    state->probeDriver.running = 0;
    state->probeDriver.finished = 1;
}

bool TakeOldest(State& state, ProbeMatchEntry& entry)
{
    std::lock_guard<std::mutex> guard(state.queueLock);
    if (state.matchQueue.empty())
        return false;
    // The oldest match is taken first.
    entry = std::move(state.matchQueue.front());
    state.matchQueue.pop_front();
    return true;
}

void HandleMatch(State& state, const ProbeMatchEntry& entry, const std::stop_token& stop)
{
    const DeepRecordContext context{state.services.arp, state.services.macRanges, state.settings, state.log};
    const auto record = RecordFromDeepMatch(entry, context);
    // The record is dropped if the worker was told to end or the owner left while it was being
    // made.
    if (record && state.matchWorker.running == 1 && state.OwnerActive(stop))
        state.Notify(&*record, DISC_ONVIF_RECORD);
}

void MatchWorkerBody(std::shared_ptr<State> state, std::stop_token stop)
{
    state->matchWorker.finished = 0;
    state->matchWorker.started = 1;
    state->matchWorker.running = 1;
    state->lastActivityMs = state->clock().NowMs();
    // Matches still queued when the loop ends are left for the destructor to clear.
    while (state->matchWorker.running == 1 && state->OwnerActive(stop)) {
        ProbeMatchEntry entry;
        if (TakeOldest(*state, entry)) {
            state->lastActivityMs = state->clock().NowMs();
            state->idle = 0;
            HandleMatch(*state, entry, stop);
            state->clock().SleepMs(kBusyWorkerSleepMs);
        } else if (state->idle == 1 || state->clock().NowMs() - state->lastActivityMs < kMatchIdleAfterMs) {
            state->clock().SleepMs(kIdleWorkerSleepMs);
        } else {
            state->clock().SleepMs(kGoingIdleSleepMs);
            state->idle = 1;
        }
    }
    // DONE goes out before running is cleared, so IsRunning stays true until the sink has heard
    // it.
    state->Notify(nullptr, DISC_ONVIF_DONE);
    state->matchWorker.running = 0;
    state->matchWorker.finished = 1;
}

}  // namespace

std::vector<LocalIpv4> LocalAddressList(const std::vector<Ipv4InterfaceAddress>& interfaces,
                                        const std::vector<std::string>& names)
{
    std::vector<LocalIpv4> locals;
    for (const Ipv4InterfaceAddress& i : interfaces) {
        if (i.address == kIpv4Any || i.loopback)
            continue;
        // An empty names list keeps every interface.
        if (!names.empty() && std::find(names.begin(), names.end(), i.interfaceName) == names.end())
            continue;
        locals.push_back({i.address, MaskOfPrefix(i.prefixLength)});
    }
    return locals;
}

Ipv4 DeepBroadcastAddress(const LocalIpv4& probing)
{
    Ipv4 broadcast{};
    for (size_t i = 0; i < broadcast.size(); ++i)
        broadcast[i] = static_cast<uint8_t>(probing.address[i] | ~probing.mask[i]);
    return broadcast;
}

OnvifDiscoveryEngine::OnvifDiscoveryEngine(OnvifEngineServices services)
    : m_state(std::make_shared<State>(std::move(services)))
{
    LimitToInterfaces({});
}

OnvifDiscoveryEngine::~OnvifDiscoveryEngine()
{
    RequestStop();
    // Waits up to 5 s for a deep probe send that is in flight.
    for (int i = 0; i < kDeepSendPolls && m_state->deepProbeSending == 1; ++i)
        m_state->clock().SleepMs(kDeepSendPollMs);
    WaitForWorker(m_probeDriver, m_state->probeDriver, m_state->clock());
    WaitForWorker(m_matchWorker, m_state->matchWorker, m_state->clock());
    {
        std::lock_guard<std::mutex> guard(m_state->queueLock);
        // The queue is cleared only after both workers were waited for.
        m_state->matchQueue.clear();
    }
    std::lock_guard<std::mutex> guard(m_state->ownerLock);
    // From here on Notify drops everything, even if a worker still holds State.
    m_state->ownerGone = true;
}

void OnvifDiscoveryEngine::LimitToInterfaces(const std::vector<std::string>& names)
{
    const auto interfaces = m_state->services.network.Ipv4Interfaces();
    m_state->locals = interfaces ? LocalAddressList(*interfaces, names) : std::vector<LocalIpv4>{};
}

const std::vector<LocalIpv4>& OnvifDiscoveryEngine::LocalAddresses() const
{
    return m_state->locals;
}

void OnvifDiscoveryEngine::Start(const ScanSettings& settings, DiscoverySink sink, std::stop_token stop)
{
    {
        std::lock_guard<std::mutex> guard(m_state->ownerLock);
        m_state->sink = std::move(sink);
    }
    m_state->settings = settings;
    m_state->acceptMatches = 1;
    m_state->idle = 0;
    m_stop.Begin(std::move(stop));
    // The match worker starts before the probe driver, whose BothRunning checks read
    // matchWorker.running. The log is truncated before the probe driver's record step writes to
    // it.
    StartWorker(m_matchWorker, m_state->matchWorker, MatchWorkerBody, m_state, m_stop.token(), m_state->clock());
    m_state->log.Truncate();
    StartWorker(m_probeDriver, m_state->probeDriver, ProbeDriverBody, m_state, m_stop.token(), m_state->clock());
}

bool OnvifDiscoveryEngine::IsRunning() const
{
    // The match worker is the last to clear running, so this reports the whole scan.
    return m_state->matchWorker.running == 1;
}

void OnvifDiscoveryEngine::RequestStop()
{
    m_stop.Request();
}
