/*
 * Implements DeepProbeClient over a C hook interface. Probe formats the target as dotted text and
 * builds a ListenState on its own stack. It passes that state as the user pointer to OnMatch,
 * Heard and KeepListening, which the WS-Discovery call invokes while it listens.
 */
#include <cstdio>

#include "discovery/onvif/deep_probe_client.h"
#include "discovery/onvif/onvif_multicast_probe.h"
#include "discovery/onvif/wsdd_gsoap_client.h"

namespace {

struct ListenState {
    Clock& clock;
    const DeepProbeClient::Handlers& handlers;
    int64_t start;
    int64_t lastHeard;
};

void OnMatch(void* user, const char* xaddrs, const char* scopes, const char* messageId)
{
    auto* state = static_cast<ListenState*>(user);
    if (state->handlers.onMatch)
        state->handlers.onMatch(xaddrs, scopes, messageId);
}

void Heard(void* user)
{
    auto* state = static_cast<ListenState*>(user);
    state->lastHeard = state->clock.NowMs();
}

// Listening ends after kDeepProbeQuietMs without a datagram, or after kDeepProbeMaxListenMs in
// all, whichever comes first. Until then the caller's keepListening decides, and a missing one
// means keep going.
int KeepListening(void* user)
{
    auto* state = static_cast<ListenState*>(user);
    const int64_t now = state->clock.NowMs();
    if (now - state->lastHeard >= kDeepProbeQuietMs || now - state->start >= kDeepProbeMaxListenMs)
        return 0;
    return !state->handlers.keepListening || state->handlers.keepListening() ? 1 : 0;
}

class GsoapDeepProbeClient final : public DeepProbeClient {
public:
    explicit GsoapDeepProbeClient(Clock& clock) : m_clock(clock) {}

    bool Probe(const Ipv4& target, const Handlers& handlers) override
    {
        char host[16];
        std::snprintf(host, sizeof host, "%u.%u.%u.%u", target[0], target[1], target[2], target[3]);
        const int64_t now = m_clock.NowMs();
        // lastHeard starts at now, so the quiet time counts from the send.
        ListenState state{m_clock, handlers, now, now};
        const tavrin_wsdd_hooks hooks{&state, &OnMatch, &Heard, &KeepListening};
        // The hooks point at state on this frame, so they are valid only until this call returns;
        // a result of 0 counts as a sent probe.
        return tavrin_wsdd_probe(host, kWsDiscoveryPort, kDeepProbeWaitStepMs, &hooks) == 0;
    }

private:
    Clock& m_clock;
};

}  // namespace

std::shared_ptr<DeepProbeClient> MakeGsoapDeepProbeClient(Clock& clock)
{
    return std::make_shared<GsoapDeepProbeClient>(clock);
}
