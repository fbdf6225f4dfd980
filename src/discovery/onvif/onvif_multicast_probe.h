#pragma once
// The multicast probe: the two hand-made ONVIF probes from every probing address, in one to
// three bursts, and the matches heard on those sockets until the listening time is over.

#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/datagram_network.h"

constexpr Ipv4 kWsDiscoveryGroup = {239, 255, 255, 250};
constexpr uint16_t kWsDiscoveryPort = 3702;
constexpr size_t kMaxProbingAddresses = 20;
constexpr size_t kMaxProbeSockets = 64;
constexpr int kProbeReceiveBufferBytes = 1024 * 1024;
constexpr int kProbeWaitMs = 200;
constexpr int kProbeSocketGapMs = 10;
// SOAP-over-UDP sends a multicast message once more (MULTICAST_UDP_REPEAT), after a random
// delay between UDP_MIN_DELAY and UDP_MAX_DELAY, so that a lost probe or answer costs no
// device: every burst goes out a second time, the same bytes, within the listening time.
constexpr int kProbeRepeatMinDelayMs = 50;
constexpr int kProbeRepeatMaxDelayMs = 250;

// scanSpeed + 1, kept within 1 to 3.
int ProbeBursts(int32_t scanSpeed);
// 2.5 s, 4.5 s or 6.5 s.
int ProbeListeningMs(int bursts);
// When burst number index (0-based) is due, in ms after the start: at once, after 1.5 s, after 3.5 s.
int BurstDueMs(int index);

struct MulticastProbeContext {
    DatagramNetwork& network;
    Clock& clock;
    // False once the scan shall end.
    std::function<bool()> keepGoing;
    // Each datagram that is not empty.
    std::function<void(const uint8_t* data, size_t size)> onDatagram;
};

void RunMulticastProbe(const std::vector<Ipv4>& probingAddresses, int bursts, const MulticastProbeContext& context);

// A random number below 65535 for message identifiers.
unsigned ProbeRandom();
// The repeat's delay, from kProbeRepeatMinDelayMs to kProbeRepeatMaxDelayMs.
int ProbeRepeatDelayMs();
