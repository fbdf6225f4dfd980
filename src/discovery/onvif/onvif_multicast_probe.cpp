/*
 * Sends ONVIF probes from one UDP socket per local address and passes every datagram it receives
 * to the caller until the listening time ends. RunMulticastProbe opens sockets bound to port 3702
 * and joined to the multicast group. Its loop sends a new burst when due, sends the last burst
 * once more after a random 50–250 ms, and otherwise waits up to 200 ms for readable sockets. A
 * mutex guards the shared random generator, which feeds message identifiers and repeat delays. The
 * sockets leave the group on exit.
 */
#include "discovery/onvif/onvif_multicast_probe.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>

#include "discovery/onvif/onvif_probe_text.h"
#include "discovery/onvif/probe_match_parser.h"

namespace {

constexpr int kBurstDueMs[] = {0, 1500, 3500};
constexpr int kMaxBursts = 3;

struct ProbeSocket {
    std::unique_ptr<DatagramSocket> socket;
    Ipv4 local;
};

std::vector<ProbeSocket> OpenProbeSockets(DatagramNetwork& network, const std::vector<Ipv4>& addresses)
{
    std::vector<ProbeSocket> sockets;
    for (const Ipv4& local : addresses) {
        // At most 64 sockets; an address whose socket fails to open or bind is skipped.
        if (sockets.size() == kMaxProbeSockets)
            break;
        auto socket = network.OpenUdpSocket();
        if (!socket)
            continue;
        socket->SetReuseAddress(true);
        if (!socket->Bind(local, kWsDiscoveryPort))
            continue;
        socket->SetReceiveBuffer(kProbeReceiveBufferBytes);
        socket->SetMulticastInterface(local);
        socket->JoinGroup(kWsDiscoveryGroup, local);
        sockets.push_back({std::move(socket), local});
    }
    return sockets;
}

// One burst's probes, per socket; a repeat sends the same texts, so that devices that drop
// duplicates by MessageID answer once.
using BurstTexts = std::vector<std::vector<std::string>>;

BurstTexts NewBurstTexts(size_t socketCount, Clock& clock)
{
    BurstTexts texts(socketCount);
    for (auto& probes : texts) {
        for (const ProbeKind& kind : kOnvifProbeKinds)
            probes.push_back(
                BuildProbeText(kind.prefix, kind.nsUrl, ProbeMessageId(ProbeRandom(), clock.WallSeconds()), kind.type));
    }
    return texts;
}

void SendBurst(std::vector<ProbeSocket>& sockets, const BurstTexts& texts, Clock& clock)
{
    for (size_t i = 0; i < sockets.size(); ++i) {
        for (const std::string& text : texts[i])
            sockets[i].socket->SendTo(reinterpret_cast<const uint8_t*>(text.data()), text.size(), kWsDiscoveryGroup,
                                      kWsDiscoveryPort);
        // The 10 ms pause after each socket's probes makes a burst on 20 sockets take about 200
        // ms.
        clock.SleepMs(kProbeSocketGapMs);
    }
}

void ReceiveReady(std::vector<ProbeSocket>& sockets, const std::vector<size_t>& readable, std::vector<uint8_t>& buffer,
                  const MulticastProbeContext& context)
{
    for (size_t index : readable) {
        const long length = sockets[index].socket->Receive(buffer.data(), buffer.size());
        if (length > 0)
            context.onDatagram(buffer.data(), static_cast<size_t>(length));
    }
}

}  // namespace

int ProbeBursts(int32_t scanSpeed)
{
    // Example: scanSpeed 0 gives 1 burst, 5 gives 3 and -4 gives 1. Widening to 64 bits keeps
    // INT32_MAX + 1 from overflowing.
    return static_cast<int>(std::clamp<int64_t>(int64_t{scanSpeed} + 1, 1, kMaxBursts));
}

int ProbeListeningMs(int bursts)
{
    // Example: 1 burst listens 2500 ms, 3 bursts 6500 ms.
    return bursts * 2000 + 500;
}

int BurstDueMs(int index)
{
    return kBurstDueMs[std::clamp(index, 0, kMaxBursts - 1)];
}

namespace {

std::mutex g_randomLock;
std::minstd_rand g_random{std::random_device{}()};

}  // namespace

unsigned ProbeRandom()
{
    std::lock_guard<std::mutex> guard(g_randomLock);
    // The remainder is 0 to 65534.
    return static_cast<unsigned>(g_random() % 65535u);
}

int ProbeRepeatDelayMs()
{
    std::lock_guard<std::mutex> guard(g_randomLock);
    // The span is 201, so delays run from 50 to 250 ms.
    constexpr unsigned kSpan = kProbeRepeatMaxDelayMs - kProbeRepeatMinDelayMs + 1;
    return kProbeRepeatMinDelayMs + static_cast<int>(g_random() % kSpan);
}

void RunMulticastProbe(const std::vector<Ipv4>& probingAddresses, int bursts, const MulticastProbeContext& context)
{
    std::vector<ProbeSocket> sockets = OpenProbeSockets(context.network, probingAddresses);
    std::vector<DatagramSocket*> waitList;
    for (ProbeSocket& probe : sockets)
        waitList.push_back(probe.socket.get());
    std::vector<uint8_t> buffer(kProbeMatchMaxBytes);
    std::vector<size_t> readable;
    const int64_t start = context.clock.NowMs();
    const int listeningMs = ProbeListeningMs(bursts);
    int sent = 0;
    BurstTexts lastBurst;
    int64_t repeatAt = -1;  // when the last burst goes out again; -1 when it has
    while (context.keepGoing()) {
        const int64_t elapsed = context.clock.NowMs() - start;
        if (elapsed >= listeningMs)
            break;
        // The first burst goes out at once; later ones once elapsed passes their due time.
        // Example: with 3 bursts, the second after 1500 ms and the third after 3500 ms.
        if (sent < bursts && (sent == 0 || elapsed > BurstDueMs(sent))) {
            lastBurst = NewBurstTexts(sockets.size(), context.clock);
            SendBurst(sockets, lastBurst, context.clock);
            repeatAt = elapsed + ProbeRepeatDelayMs();
            ++sent;
            continue;
        }
        if (repeatAt >= 0 && elapsed >= repeatAt) {
            SendBurst(sockets, lastBurst, context.clock);
            repeatAt = -1;
            continue;
        }
        // The wait is cut to end at the repeat time so the repeat is not late, and is at least 1
        // ms.
        const int waitMs = static_cast<int>(repeatAt >= 0 ? std::clamp<int64_t>(repeatAt - elapsed, 1, kProbeWaitMs)
                                                          : int64_t{kProbeWaitMs});
        // With no sockets open, the loop just sleeps until the listening time is over.
        if (waitList.empty()) {
            context.clock.SleepMs(waitMs);
            continue;
        }
        const WaitResult result = context.network.WaitAnyReadable(waitList, waitMs, readable);
        if (result == WaitResult::Readable)
            ReceiveReady(sockets, readable, buffer, context);
        else if (result == WaitResult::Failed)
            context.clock.SleepMs(kProbeWaitMs);
    }
    for (ProbeSocket& probe : sockets)
        probe.socket->LeaveGroup(kWsDiscoveryGroup, probe.local);
}
