#pragma once
// One listening pass of a UDP scan from one local address: send the request to the
// subnet's broadcast address, listen for replies, resend once to 255.255.255.255, stop
// after a run of empty waits. The pass only receives: it hands each datagram on as it
// comes, in batches, so that a burst of replies never waits for decoding.

#include <atomic>
#include <functional>

#include "platform/clock.h"
#include "platform/datagram_network.h"

constexpr uint16_t kSq610LocalPort = 3566;
constexpr uint16_t kSq610DevicePort = 4000;
constexpr uint16_t kSq610ReplyPort = 8864;
constexpr Ipv4 kSq610ReplyGroup = {224, 0, 0, 1};
// A reply takes about 1 KiB of the kernel's buffer; ten thousand devices answering one
// request twice fit. Where the system allows less, the socket keeps what it may have.
constexpr int kListenReceiveBuffer = 16 * 1024 * 1024;
// Datagrams one receive call takes, each up to the largest a UDP datagram can be.
constexpr size_t kPassBatchDatagrams = 32;
constexpr size_t kPassDatagramBytes = 65536;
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
    // The deep pass hears only what arrives on this interface (0: every one).
    int interfaceIndex = 0;
};

// What a pass needs of its engine.
struct PassContext {
    DatagramNetwork& network;
    Clock& clock;
    int32_t scanSpeed;
    // False once the scan shall end.
    std::function<bool()> keepGoing;
    // Called on the receiving thread for each datagram heard, so it only queues it.
    std::function<void(const uint8_t* data, size_t size, const DatagramOrigin& origin)> onDatagram;
};

// Returns the datagrams the system dropped on the pass's listening socket.
uint64_t RunUdpScanPass(PassKind kind, const PassTarget& target, const PassContext& context);

// The subnet-directed broadcast address: all host bits set.
Ipv4 DirectedBroadcast(const Ipv4& address, int prefixLength);
