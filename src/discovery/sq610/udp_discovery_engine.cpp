#include "discovery/sq610/udp_discovery_engine.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include "discovery/discovery_log.h"
#include "discovery/sq610/udp_scan_pass.h"

namespace {

constexpr int kIdleDelivererSleepMs = 50;
constexpr int kRecordsPerNap = 31;

constexpr const char* kExcludedWords[] = {"virtual", "vmware", "virtualbox",  "vbox",       "hyper-v", "wsl",
                                          "vpn",     "pseudo", "tap-windows", "anyconnect", "fortinet"};

}  // namespace

struct UdpDiscoveryEngine::State {
    State(DatagramNetwork& n, Clock& c, std::string logPath) : network(n), clock(c), log(std::move(logPath)) {}

    DatagramNetwork& network;
    Clock& clock;
    DiscoveryLog log;
    ScanSettings settings;
    std::vector<std::string> interfaceFilter;

    std::mutex queueLock;
    std::vector<DeviceRecord> queue;

    WorkerFlags sender;
    WorkerFlags deliverer;

    // The owner's side, cut when the engine is destroyed so that a late thread never
    // reaches an owner that is gone.
    std::mutex ownerLock;
    bool ownerGone = false;
    DiscoverySink sink;

    bool BothRunning(const std::stop_token& stop) const
    {
        return sender.running == 1 && deliverer.running == 1 && !stop.stop_requested();
    }

    bool OwnerActive(const std::stop_token& stop)
    {
        std::lock_guard<std::mutex> guard(ownerLock);
        return !ownerGone && !stop.stop_requested();
    }

    void Notify(const DeviceRecord* record, uint32_t code)
    {
        std::lock_guard<std::mutex> guard(ownerLock);
        if (!ownerGone && sink)
            sink(record, code);
    }

    bool UsesInterface(const Ipv4InterfaceAddress& i) const
    {
        if (!i.up || i.loopback || IsExcludedInterfaceName(i.interfaceName))
            return false;
        return interfaceFilter.empty() ||
               std::find(interfaceFilter.begin(), interfaceFilter.end(), i.interfaceName) != interfaceFilter.end();
    }
};

namespace {

using State = UdpDiscoveryEngine::State;

void ScanAddress(State& state, const Ipv4InterfaceAddress& address, const std::stop_token& stop)
{
    const PassTarget target{address.address, DirectedBroadcast(address.address, address.prefixLength)};
    const PassContext context{state.network, state.clock, state.settings.scanSpeed,
                              [&state, &stop] { return state.BothRunning(stop); },
                              [&state](const DeviceRecord& record) {
                                  std::lock_guard<std::mutex> guard(state.queueLock);
                                  state.queue.push_back(record);
                              }};
    RunUdpScanPass(PassKind::AllHostsGroup, target, context);
    if ((state.settings.scanFlags & ScanFlag::kUdpDeep) && state.BothRunning(stop))
        RunUdpScanPass(PassKind::LocalAddress, target, context);
}

void SenderBody(std::shared_ptr<State> state, std::stop_token stop)
{
    state->sender.finished = 0;
    state->sender.started = 1;
    state->sender.running = 1;
    state->deliverer.running = 1;
    if (const auto interfaces = state->network.Ipv4Interfaces()) {
        for (const Ipv4InterfaceAddress& address : *interfaces) {
            if (!state->BothRunning(stop))
                break;
            if (state->UsesInterface(address))
                ScanAddress(*state, address, stop);
        }
    }
    state->sender.running = 0;
    // Tells the deliverer that nothing more comes.
    state->deliverer.running = 0;
    state->sender.finished = 1;
}

bool TakeNewest(State& state, DeviceRecord& record)
{
    std::lock_guard<std::mutex> guard(state.queueLock);
    if (state.queue.empty())
        return false;
    record = state.queue.back();
    state.queue.pop_back();
    return true;
}

void Deliver(State& state, const DeviceRecord& record)
{
    if (state.settings.scanFlags & ScanFlag::kSaveLog)
        state.log.AppendLine(UdpLogLine(record));
    state.Notify(&record, DISC_UDP_RECORD);
}

void DelivererBody(std::shared_ptr<State> state, std::stop_token stop)
{
    state->deliverer.finished = 0;
    state->deliverer.started = 1;
    state->deliverer.running = 1;
    long taken = 0;
    while (state->OwnerActive(stop)) {
        DeviceRecord record;
        if (TakeNewest(*state, record)) {
            Deliver(*state, record);
            if (++taken % kRecordsPerNap == 0)
                state->clock.SleepMs(1);
        } else {
            state->clock.SleepMs(kIdleDelivererSleepMs);
        }
        if (state->deliverer.running == 0)
            break;
    }
    state->Notify(nullptr, DISC_UDP_DONE);
    state->deliverer.running = 0;
    state->deliverer.finished = 1;
}

}  // namespace

bool IsExcludedInterfaceName(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(std::begin(kExcludedWords), std::end(kExcludedWords),
                       [&lower](const char* word) { return lower.find(word) != std::string::npos; });
}

UdpDiscoveryEngine::UdpDiscoveryEngine(DatagramNetwork& network, Clock& clock, std::string logPath)
    : m_state(std::make_shared<State>(network, clock, std::move(logPath)))
{
}

UdpDiscoveryEngine::~UdpDiscoveryEngine()
{
    RequestStop();
    {
        std::lock_guard<std::mutex> guard(m_state->queueLock);
        m_state->queue.clear();
    }
    WaitForWorker(m_sender, m_state->sender, m_state->clock);
    WaitForWorker(m_deliverer, m_state->deliverer, m_state->clock);
    std::lock_guard<std::mutex> guard(m_state->ownerLock);
    m_state->ownerGone = true;
}

void UdpDiscoveryEngine::LimitToInterfaces(std::vector<std::string> names)
{
    m_state->interfaceFilter = std::move(names);
}

void UdpDiscoveryEngine::Start(const ScanSettings& settings, DiscoverySink sink, std::stop_token stop)
{
    {
        std::lock_guard<std::mutex> guard(m_state->ownerLock);
        m_state->sink = std::move(sink);
    }
    m_state->settings = settings;
    m_state->log.Truncate();
    m_stop.Begin(std::move(stop));
    StartWorker(m_deliverer, m_state->deliverer, DelivererBody, m_state, m_stop.token(), m_state->clock);
    StartWorker(m_sender, m_state->sender, SenderBody, m_state, m_stop.token(), m_state->clock);
}

bool UdpDiscoveryEngine::IsRunning() const
{
    return m_state->deliverer.running == 1;
}

void UdpDiscoveryEngine::RequestStop()
{
    m_stop.Request();
}
