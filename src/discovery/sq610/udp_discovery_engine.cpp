/*
 * Runs one UDP discovery scan on two threads that share one State. The sender thread walks the
 * IPv4 interfaces, runs one or two listening passes per chosen address, and queues each datagram
 * with where it was heard. The deliverer thread takes the queue oldest first, splits and decodes
 * the records, drops any claiming a local subnet's network or broadcast address, and calls the
 * sink. Start resets the queue and counters, then starts the deliverer before the sender. The
 * destructor stops and waits for both threads, then marks the owner gone under ownerLock, so no
 * sink call can follow.
 */
#include "discovery/sq610/udp_discovery_engine.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "discovery/discovery_log.h"
#include "discovery/lan_address.h"
#include "discovery/sq610/sq610_codec.h"
#include "discovery/sq610/udp_scan_pass.h"

namespace {

// Pause taken only on a turn that found the queue empty, so the deliverer polls rather than spins.
constexpr int kIdleDelivererSleepMs = 50;

struct QueuedDatagram {
    std::vector<uint8_t> bytes;
    RecordOrigin origin;
};

}  // namespace

struct UdpDiscoveryEngine::State {
    State(DatagramNetwork& n, Clock& c, std::string logPath) : network(n), clock(c), log(std::move(logPath)) {}

    DatagramNetwork& network;
    Clock& clock;
    DiscoveryLog log;
    ScanSettings settings;
    std::vector<std::string> interfaceFilter;
    // Interface names by index, for the origin of what a pass hears on another interface.
    std::vector<Ipv4InterfaceAddress> interfaces;
    // The computer's subnets, taken at the start: a reply claiming one's network or broadcast
    // address is refused.
    std::vector<LocalIpv4> locals;

    std::mutex queueLock;
    std::deque<QueuedDatagram> queue;
    // Sum of the byte sizes held in queue, kept in step by Queue, TakeOldest and ClearQueue,
    // always under queueLock.
    size_t queuedBytes = 0;
    // queueDrops counts datagrams Queue refused for passing either bound; kernelDrops adds up what
    // each RunUdpScanPass returns.
    std::atomic<uint64_t> queueDrops{0};
    std::atomic<uint64_t> kernelDrops{0};
    // Set by the sender when its last pass has ended; the deliverer then empties the queue.
    std::atomic<bool> senderDone{false};
    // Clock time when the sender finished, from which the kDeliverQueuedBoundMs window is
    // measured.
    std::atomic<int64_t> senderDoneAtMs{0};

    WorkerFlags sender;
    WorkerFlags deliverer;

    // The owner's side, cut when the engine is destroyed so that a late thread never
    // reaches an owner that is gone.
    std::mutex ownerLock;
    bool ownerGone = false;
    DiscoverySink sink;

    // The sender keeps scanning only while both workers run, so a deliverer that has ended also
    // ends the remaining passes.
    bool BothRunning(const std::stop_token& stop) const
    {
        return sender.running == 1 && deliverer.running == 1 && !stop.stop_requested();
    }

    // Read under ownerLock so it cannot disagree with the destructor's setting of ownerGone.
    bool OwnerActive(const std::stop_token& stop)
    {
        std::lock_guard<std::mutex> guard(ownerLock);
        return !ownerGone && !stop.stop_requested();
    }

    // The lock is held for the whole sink call, so the destructor's final lock waits for a call in
    // progress to return.
    void Notify(const DeviceRecord* record, uint32_t code, const RecordOrigin& origin)
    {
        std::lock_guard<std::mutex> guard(ownerLock);
        if (!ownerGone && sink)
            sink(record, code, origin);
    }

    void Queue(const uint8_t* data, size_t size, RecordOrigin origin)
    {
        std::lock_guard<std::mutex> guard(queueLock);
        // Checked before copying, so a refused datagram allocates nothing; with 65536 already
        // queued, or a 200-byte datagram that would pass 64 MiB, it is counted and dropped.
        if (queue.size() >= kMaxQueuedDatagrams || queuedBytes + size > kMaxQueuedDatagramBytes) {
            ++queueDrops;
            return;
        }
        // Copies the bytes, because the pass receives into the same batch again on its next turn.
        queue.push_back({{data, data + size}, std::move(origin)});
        queuedBytes += size;
    }

    bool TakeOldest(QueuedDatagram& datagram)
    {
        std::lock_guard<std::mutex> guard(queueLock);
        if (queue.empty())
            return false;
        // The size is subtracted from the moved vector, which keeps the bytes it took from the
        // front entry.
        datagram = std::move(queue.front());
        queue.pop_front();
        queuedBytes -= datagram.bytes.size();
        return true;
    }

    bool QueueEmpty()
    {
        std::lock_guard<std::mutex> guard(queueLock);
        return queue.empty();
    }

    void ClearQueue()
    {
        std::lock_guard<std::mutex> guard(queueLock);
        queue.clear();
        queuedBytes = 0;
    }

    std::string InterfaceName(int index) const
    {
        const auto found = std::find_if(interfaces.begin(), interfaces.end(),
                                        [index](const Ipv4InterfaceAddress& i) { return i.interfaceIndex == index; });
        // An index not among the listed interfaces gives an empty name.
        return found == interfaces.end() ? std::string() : found->interfaceName;
    }
};

namespace {

using State = UdpDiscoveryEngine::State;

// What the network says of a datagram a pass from address heard; where the socket cannot
// tell, the pass's own address and interface.
RecordOrigin OriginOf(const State& state, const DatagramOrigin& heard, const Ipv4InterfaceAddress& address)
{
    RecordOrigin origin;
    // A sender the socket reports as kIpv4Any leaves origin.sender empty.
    if (heard.sender != kIpv4Any)
        origin.sender = heard.sender;
    HeardOn on{address.address, address.interfaceName};
    // Only a reported arrival address replaces the pass's own; a pass on interface index 2 hearing
    // a datagram on index 3 then takes index 3's name.
    if (heard.localAddress != kIpv4Any) {
        on.localAddress = heard.localAddress;
        if (heard.interfaceIndex != 0 && heard.interfaceIndex != address.interfaceIndex)
            on.interfaceName = state.InterfaceName(heard.interfaceIndex);
    }
    origin.heardOn = on;
    return origin;
}

void ScanAddress(State& state, const Ipv4InterfaceAddress& address, const std::stop_token& stop)
{
    const PassTarget target{address.address, DirectedBroadcast(address.address, address.prefixLength),
                            address.interfaceIndex};
    // Both callbacks refer to state, stop and address by reference and are used only inside the
    // RunUdpScanPass calls below.
    const PassContext context{state.network, state.clock, state.settings.scanSpeed,
                              [&state, &stop] { return state.BothRunning(stop); },
                              [&state, &address](const uint8_t* data, size_t size, const DatagramOrigin& heard) {
                                  state.Queue(data, size, OriginOf(state, heard, address));
                              }};
    state.kernelDrops += RunUdpScanPass(PassKind::AllHostsGroup, target, context);
    // The deep pass runs only with kUdpDeep set and only if the first pass did not end the scan.
    if ((state.settings.scanFlags & ScanFlag::kUdpDeep) && state.BothRunning(stop))
        state.kernelDrops += RunUdpScanPass(PassKind::LocalAddress, target, context);
}

void SenderBody(std::shared_ptr<State> state, std::stop_token stop)
{
    state->sender.finished = 0;
    state->sender.started = 1;
    state->sender.running = 1;
    // The sender also marks the deliverer as running, so BothRunning holds even if the deliverer
    // thread has not yet set its own flag.
    state->deliverer.running = 1;
    // With no interface list the sender runs no pass but still reports done, so the deliverer can
    // finish.
    if (const auto interfaces = state->network.Ipv4Interfaces()) {
        state->interfaces = *interfaces;
        for (const Ipv4InterfaceAddress& address : state->interfaces) {
            // Checked before each address, in addition to the checks inside each pass.
            if (!state->BothRunning(stop))
                break;
            if (IsScanInterface(address, state->interfaceFilter))
                ScanAddress(*state, address, stop);
        }
    }
    state->sender.running = 0;
    // Tells the deliverer that nothing more comes once the queue is empty.
    state->senderDoneAtMs = state->clock.NowMs();
    // Stored after senderDoneAtMs, so a deliverer that reads true also sees the time.
    state->senderDone = true;
    state->sender.finished = 1;
}

void Deliver(State& state, const QueuedDatagram& datagram)
{
    SplitReplyRecords(datagram.bytes.data(), datagram.bytes.size(), [&](const uint8_t* bytes, size_t size) {
        DeviceRecord record;
        // A record that fails to decode is skipped; the datagram's other records are still handed
        // on.
        if (!DecodeReplyRecord(bytes, size, &record))
            return;
        // Only IPv4 records are checked, against the subnets Start collected.
        if (record.ipVersion == kIpVersion4 &&
            IsLocalSubnetNetworkOrBroadcast(
                {record.ipv4Address[0], record.ipv4Address[1], record.ipv4Address[2], record.ipv4Address[3]},
                state.locals))
            return;
        if (state.settings.scanFlags & ScanFlag::kSaveLog)
            state.log.AppendLine(UdpLogLine(record));
        // Every record gets the origin of the whole datagram it came in.
        state.Notify(&record, DISC_UDP_RECORD, datagram.origin);
    });
}

// Done once the sender has ended and the queue is empty, or when handing on what is left has
// taken longer than the bound. The queue is looked at after the sender's mark, so that a
// datagram queued just before it is not left behind.
bool DeliveryDone(State& state)
{
    if (!state.senderDone)
        return false;
    // With the sender done at 10000 ms, the deliverer stops at 15001 ms even with datagrams left.
    return state.QueueEmpty() || state.clock.NowMs() - state.senderDoneAtMs > kDeliverQueuedBoundMs;
}

void DelivererBody(std::shared_ptr<State> state, std::stop_token stop)
{
    state->deliverer.finished = 0;
    state->deliverer.started = 1;
    state->deliverer.running = 1;
    // The loop also ends when the owner is gone or a stop is requested.
    while (state->OwnerActive(stop)) {
        QueuedDatagram datagram;
        const bool took = state->TakeOldest(datagram);
        if (took)
            Deliver(*state, datagram);
        // Checked after delivering, so the datagram just taken is handed on before done.
        if (DeliveryDone(*state))
            break;
        // Sleeps only when nothing was taken, so a full queue drains without pauses.
        if (!took)
            state->clock.SleepMs(kIdleDelivererSleepMs);
    }
    if ((state->settings.scanFlags & ScanFlag::kSaveLog) && state->kernelDrops > 0)
        state->log.AppendLine(UdpKernelDropsLogLine(state->kernelDrops));
    // Done is reported on every way out of the loop, including a stop; Notify drops it once the
    // owner is gone.
    state->Notify(nullptr, DISC_UDP_DONE, {});
    // Cleared after the done call, so IsRunning stays true until that call has returned.
    state->deliverer.running = 0;
    state->deliverer.finished = 1;
}

}  // namespace

UdpDiscoveryEngine::UdpDiscoveryEngine(DatagramNetwork& network, Clock& clock, std::string logPath)
    : m_state(std::make_shared<State>(network, clock, std::move(logPath)))
{
}

UdpDiscoveryEngine::~UdpDiscoveryEngine()
{
    RequestStop();
    // Frees the backlog; the deliverer loop ends anyway, because the stop has been requested.
    m_state->ClearQueue();
    WaitForWorker(m_sender, m_state->sender, m_state->clock);
    WaitForWorker(m_deliverer, m_state->deliverer, m_state->clock);
    // Set only after both waits and under ownerLock, so any later Notify does nothing.
    std::lock_guard<std::mutex> guard(m_state->ownerLock);
    m_state->ownerGone = true;
}

void UdpDiscoveryEngine::LimitToInterfaces(std::vector<std::string> names)
{
    // The sender thread reads this list without a lock, so set it before Start.
    m_state->interfaceFilter = std::move(names);
}

void UdpDiscoveryEngine::Start(const ScanSettings& settings, DiscoverySink sink, std::stop_token stop)
{
    {
        std::lock_guard<std::mutex> guard(m_state->ownerLock);
        // Set under ownerLock because Notify reads the sink under the same lock.
        m_state->sink = std::move(sink);
    }
    m_state->settings = settings;
    // Rebuilt on each Start from non-loopback interfaces; if the list fails, it stays empty and no
    // address is refused.
    m_state->locals.clear();
    if (const auto interfaces = m_state->network.Ipv4Interfaces()) {
        for (const Ipv4InterfaceAddress& i : *interfaces)
            if (!i.loopback)
                m_state->locals.push_back({i.address, MaskOfPrefix(i.prefixLength)});
    }
    m_state->log.Truncate();
    m_state->ClearQueue();
    m_state->queueDrops = 0;
    m_state->kernelDrops = 0;
    // senderDoneAtMs is not reset here; it is read only once senderDone is true again.
    m_state->senderDone = false;
    m_stop.Begin(std::move(stop));
    StartWorker(m_deliverer, m_state->deliverer, DelivererBody, m_state, m_stop.token(), m_state->clock);
    StartWorker(m_sender, m_state->sender, SenderBody, m_state, m_stop.token(), m_state->clock);
}

bool UdpDiscoveryEngine::IsRunning() const
{
    // Follows the deliverer, which ends last, after the done call.
    return m_state->deliverer.running == 1;
}

void UdpDiscoveryEngine::RequestStop()
{
    m_stop.Request();
}

uint64_t UdpDiscoveryEngine::KernelDrops() const
{
    return m_state->kernelDrops;
}

uint64_t UdpDiscoveryEngine::QueueDrops() const
{
    return m_state->queueDrops;
}
