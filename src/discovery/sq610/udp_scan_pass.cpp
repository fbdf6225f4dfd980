#include "discovery/sq610/udp_scan_pass.h"

#include <memory>
#include <vector>

#include "discovery/scan_settings.h"
#include "discovery/sq610/sq610_codec.h"

namespace {

constexpr int kWouldBlockRetryMs = 100;
constexpr int kStopCheckSliceMs = 50;

struct PassSockets {
    std::unique_ptr<DatagramSocket> listening;
    std::unique_ptr<DatagramSocket> sending;
    bool joined = false;
};

// Port 3566 only sends (replies come to the reply port), and an Apply during the pass sends
// from it too: both sockets share it.
std::unique_ptr<DatagramSocket> OpenSender(DatagramNetwork& network, const Ipv4& local)
{
    auto socket = network.OpenUdpSocket();
    if (!socket || !socket->SetBroadcast(true) || !socket->SetReuseAddress(true) ||
        !socket->Bind(local, kSq610LocalPort))
        return nullptr;
    return socket;
}

// The group listener; false only when the pass must end at once.
bool OpenGroupListener(DatagramNetwork& network, const Ipv4& local, PassSockets& sockets)
{
    sockets.listening = network.OpenUdpSocket();
    if (!sockets.listening)
        return false;
    if (!sockets.listening->Bind(kIpv4Any, kSq610ReplyPort))
        return true;  // it goes on without the options, as a listener that hears nothing
    sockets.listening->SetReceiveBuffer(kListenReceiveBuffer);
    sockets.listening->SetMulticastTtl(32);
    if (!sockets.listening->SetMulticastLoop(true))
        return false;
    sockets.listening->SetMulticastInterface(local);
    sockets.joined = sockets.listening->JoinGroup(kSq610ReplyGroup, local);
    return true;
}

// A socket bound to the adapter's address hears no broadcast and no multicast on Linux, and
// those are the replies the deep pass exists for: it listens on every address, joined to the
// group on the adapter, and keeps what arrives on the adapter (see Listen).
bool OpenAddressListener(DatagramNetwork& network, const Ipv4& local, PassSockets& sockets)
{
    sockets.listening = network.OpenUdpSocket();
    if (!sockets.listening || !sockets.listening->Bind(kIpv4Any, kSq610ReplyPort))
        return false;
    sockets.listening->SetReceiveBuffer(kListenReceiveBuffer);
    sockets.listening->SetBroadcast(true);
    sockets.joined = sockets.listening->JoinGroup(kSq610ReplyGroup, local);
    return true;
}

bool OpenSockets(PassKind kind, const PassTarget& target, DatagramNetwork& network, PassSockets& sockets)
{
    if (kind == PassKind::AllHostsGroup) {
        if (!OpenGroupListener(network, target.localAddress, sockets))
            return false;
        sockets.sending = OpenSender(network, target.localAddress);
        return sockets.sending != nullptr;
    }
    sockets.sending = OpenSender(network, target.localAddress);
    if (!sockets.sending)
        return false;
    return OpenAddressListener(network, target.localAddress, sockets);
}

// The datagrams waiting within waitMs, as many as the batch holds. The wait is cut into
// slices so that a stop request ends it within a slice rather than after the pass's longest
// wait.
long ReceiveSome(DatagramSocket& socket, Clock& clock, int waitMs, DatagramBatch& batch,
                 const std::function<bool()>& keepGoing)
{
    for (int remaining = waitMs; remaining > 0;) {
        const int slice = std::min(remaining, kStopCheckSliceMs);
        switch (socket.WaitReadable(slice)) {
        case WaitResult::Readable:
            return socket.ReceiveBatch(batch);
        case WaitResult::WouldBlock:
            clock.SleepMs(kWouldBlockRetryMs);
            return socket.ReceiveBatch(batch);
        case WaitResult::TimedOut:
            remaining -= slice;
            if (remaining > 0 && keepGoing && !keepGoing())
                return 0;
            break;
        case WaitResult::Failed:
            return 0;
        }
    }
    return 0;
}

// Hands on what the batch holds; the deep pass keeps only what arrived on its adapter.
// Returns how many datagrams of at least one byte were kept.
long HandOn(const DatagramBatch& batch, long received, int onlyInterface, const PassContext& context)
{
    long kept = 0;
    for (long i = 0; i < received; ++i) {
        const auto slot = static_cast<size_t>(i);
        const DatagramOrigin& origin = batch.origin(slot);
        if (onlyInterface != 0 && origin.interfaceIndex != 0 && origin.interfaceIndex != onlyInterface)
            continue;
        if (batch.size(slot) == 0)
            continue;
        context.onDatagram(batch.data(slot), batch.size(slot), origin);
        ++kept;
    }
    return kept;
}

void Listen(PassKind kind, const PassTarget& target, PassSockets& sockets, const PassContext& context)
{
    const PassTiming timing = TimingForSpeed(context.scanSpeed);
    const int napEvery = kind == PassKind::AllHostsGroup ? 101 : 201;
    const Sq610Command& request = BuildDiscoveryRequest();
    DatagramBatch batch(kPassBatchDatagrams, kPassDatagramBytes);
    const int onlyInterface = kind == PassKind::LocalAddress ? target.interfaceIndex : 0;
    const int64_t start = context.clock.NowMs();
    int emptyWaits = 0;
    bool resent = false;
    for (int turn = 0; turn < kPassMaxTurns; ++turn) {
        if (emptyWaits >= timing.emptyWaitsToStop || !context.keepGoing())
            break;
        if (!resent && context.clock.NowMs() - start > timing.resendDelayMs) {
            sockets.sending->SendTo(request.data(), request.size(), kIpv4LimitedBroadcast, kSq610DevicePort);
            resent = true;
            emptyWaits = 0;
        }
        const long received =
            ReceiveSome(*sockets.listening, context.clock, timing.longestWaitMs, batch, context.keepGoing);
        if (received > 0 && HandOn(batch, received, onlyInterface, context) > 0)
            emptyWaits = 0;
        else
            ++emptyWaits;
        if (turn % napEvery == napEvery - 1)
            context.clock.SleepMs(1);
    }
}

}  // namespace

PassTiming TimingForSpeed(int32_t scanSpeed)
{
    switch (static_cast<ScanSpeed>(scanSpeed)) {
    case ScanSpeed::High:
        return {1100, 3, 400};
    case ScanSpeed::Med:
        return {1400, 4, 1000};
    case ScanSpeed::Low:
        return {1800, 6, 1300};
    }
    return {1100, 3, 1000};
}

Ipv4 DirectedBroadcast(const Ipv4& address, int prefixLength)
{
    const uint32_t mask = prefixLength <= 0 ? 0 : prefixLength >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefixLength);
    Ipv4 result{};
    for (int i = 0; i < 4; ++i)
        result[i] = static_cast<uint8_t>(address[i] | ~(mask >> (24 - 8 * i)));
    return result;
}

uint64_t RunUdpScanPass(PassKind kind, const PassTarget& target, const PassContext& context)
{
    PassSockets sockets;
    if (!OpenSockets(kind, target, context.network, sockets))
        return sockets.listening ? sockets.listening->KernelDrops() : 0;
    sockets.listening->EnableArrivalInfo();
    const Sq610Command& request = BuildDiscoveryRequest();
    if (!sockets.sending->SendTo(request.data(), request.size(), target.directedBroadcast, kSq610DevicePort))
        return sockets.listening->KernelDrops();
    Listen(kind, target, sockets, context);
    sockets.sending.reset();
    if (sockets.joined)
        sockets.listening->LeaveGroup(kSq610ReplyGroup, target.localAddress);
    return sockets.listening->KernelDrops();
}
