#pragma once
// Our WS-Discovery client for the search by type: Linux has no system client, so the search
// multicasts a 2005/04 Probe for the requested type from every local address and reports
// each service that answers on the sending sockets, once per endpoint.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "discovery/wsd/wsd_provider.h"
#include "platform/clock.h"
#include "platform/datagram_network.h"

constexpr int kWsdSearchListenMs = 4000;
constexpr size_t kWsdMaxServicesPerSearch = 4096;

class ProbeWsdProvider final : public WsdDiscoveryProvider {
public:
    // network and clock outlive the provider.
    ProbeWsdProvider(DatagramNetwork& network, Clock& clock, std::vector<Ipv4> localAddresses);
    ~ProbeWsdProvider() override;
    ProbeWsdProvider(const ProbeWsdProvider&) = delete;
    ProbeWsdProvider& operator=(const ProbeWsdProvider&) = delete;

    int32_t SetAddressFamily(int family) override;
    int32_t Attach(IWSDiscoveryProviderNotify* sink) override;
    int32_t Detach() override;
    int32_t SearchByType(const std::vector<WsdQualifiedName>& types, const std::u16string& tag) override;

    struct Search;

private:
    std::shared_ptr<Search> m_search;
    std::jthread m_thread;
};

// The service a ProbeMatches datagram describes; nothing for any other datagram.
std::optional<WsdDiscoveredService> ServiceFromProbeMatch(const uint8_t* data, size_t size, const std::u16string& tag);
