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

std::unique_ptr<DatagramSocket> OpenAddressListener(DatagramNetwork& network, const Ipv4& local)
{
    auto socket = network.OpenUdpSocket();
    if (!socket || !socket->Bind(local, kSq610ReplyPort))
        return nullptr;
    socket->SetReceiveBuffer(kListenReceiveBuffer);
    socket->SetBroadcast(true);
    return socket;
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
    sockets.listening = OpenAddressListener(network, target.localAddress);
    return sockets.listening != nullptr;
}

// One datagram within waitMs. The wait is cut into slices so that a stop request ends it
// within a slice rather than after the pass's longest wait.
long ReceiveOne(DatagramSocket& socket, Clock& clock, int waitMs, std::vector<uint8_t>& buffer,
                const std::function<bool()>& keepGoing)
{
    for (int remaining = waitMs; remaining > 0;) {
        const int slice = std::min(remaining, kStopCheckSliceMs);
        switch (socket.WaitReadable(slice)) {
        case WaitResult::Readable:
            return socket.Receive(buffer.data(), buffer.size());
        case WaitResult::WouldBlock:
            clock.SleepMs(kWouldBlockRetryMs);
            return socket.Receive(buffer.data(), buffer.size());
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

void DecodeDatagram(const std::vector<uint8_t>& buffer, long length, const PassContext& context)
{
    SplitReplyRecords(buffer.data(), static_cast<size_t>(length), [&](const uint8_t* record, size_t size) {
        DeviceRecord decoded;
        if (DecodeReplyRecord(record, size, &decoded))
            context.onRecord(decoded);
    });
}

void Listen(PassKind kind, PassSockets& sockets, const PassContext& context)
{
    const PassTiming timing = TimingForSpeed(context.scanSpeed);
    const int napEvery = kind == PassKind::AllHostsGroup ? 101 : 201;
    const Sq610Command& request = BuildDiscoveryRequest();
    std::vector<uint8_t> buffer(kPassReceiveBuffer);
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
        const long length =
            ReceiveOne(*sockets.listening, context.clock, timing.longestWaitMs, buffer, context.keepGoing);
        if (length >= 1) {
            DecodeDatagram(buffer, length, context);
            emptyWaits = 0;
        } else {
            ++emptyWaits;
        }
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

void RunUdpScanPass(PassKind kind, const PassTarget& target, const PassContext& context)
{
    PassSockets sockets;
    if (!OpenSockets(kind, target, context.network, sockets))
        return;
    const Sq610Command& request = BuildDiscoveryRequest();
    if (!sockets.sending->SendTo(request.data(), request.size(), target.directedBroadcast, kSq610DevicePort))
        return;
    Listen(kind, sockets, context);
    sockets.sending.reset();
    if (sockets.joined)
        sockets.listening->LeaveGroup(kSq610ReplyGroup, target.localAddress);
}
