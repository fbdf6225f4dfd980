#pragma once
// One listening pass of a UDP scan from one local address: send the request to the
// subnet's broadcast address, listen for replies, resend once to 255.255.255.255, stop
// after a run of empty waits.

#include <atomic>
#include <functional>

#include "discovery/store/device_record.h"
#include "platform/clock.h"
#include "platform/datagram_network.h"

constexpr uint16_t kSq610LocalPort = 3566;
constexpr uint16_t kSq610DevicePort = 4000;
constexpr uint16_t kSq610ReplyPort = 8864;
constexpr Ipv4 kSq610ReplyGroup = {224, 0, 0, 1};
constexpr int kListenReceiveBuffer = 1024 * 1024;
constexpr size_t kPassReceiveBuffer = 393216;
constexpr int kPassMaxTurns = 20480;

struct PassTiming {
    int resendDelayMs;
    int emptyWaitsToStop;
    int longestWaitMs;
};

PassTiming TimingForSpeed(int32_t scanSpeed);

enum class PassKind {
    AllHostsGroup,  // listen on any address, joined to 224.0.0.1
    LocalAddress,   // deep scan: listen on the local address itself
};

struct PassTarget {
    Ipv4 localAddress;
    Ipv4 directedBroadcast;
};

// What a pass needs of its engine.
struct PassContext {
    DatagramNetwork& network;
    Clock& clock;
    int32_t scanSpeed;
    // False once the scan shall end.
    std::function<bool()> keepGoing;
    // Called for each record that decodes.
    std::function<void(const DeviceRecord&)> onRecord;
};

void RunUdpScanPass(PassKind kind, const PassTarget& target, const PassContext& context);

// The subnet-directed broadcast address: all host bits set.
Ipv4 DirectedBroadcast(const Ipv4& address, int prefixLength);
