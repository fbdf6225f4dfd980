#pragma once
// The deep scan's WS-Discovery 1.1 client: one Probe to an address chosen by the caller, and
// the ProbeMatches that come back to the sending socket.

#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/datagram_network.h"

// The client listens until this long passes without any datagram.
constexpr int kDeepProbeQuietMs = 3000;
// However busy the network, one probe's listening ends after this long.
constexpr int kDeepProbeMaxListenMs = 30000;
constexpr int kDeepProbeWaitStepMs = 200;

class DeepProbeClient {
public:
    struct Handlers {
        // The first match of each ProbeMatches message; either text may be null.
        std::function<void(const char* xaddrs, const char* scopes, const char* messageId)> onMatch;
        // False once the listening shall end early.
        std::function<bool()> keepListening;
    };

    virtual ~DeepProbeClient() = default;
    // Sends a Probe without types or scopes to target port 3702 from an ephemeral port and
    // listens on that socket. False when the probe could not be sent.
    virtual bool Probe(const Ipv4& target, const Handlers& handlers) = 0;
};

// The client on gSOAP's WS-Discovery plug-in; waits go through clock.
std::shared_ptr<DeepProbeClient> MakeGsoapDeepProbeClient(Clock& clock);
