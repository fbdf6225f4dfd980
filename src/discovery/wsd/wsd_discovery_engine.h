#pragma once
// The WS-Discovery search: one search by type "Device" through a provider; the sink collects
// every service that answers and a consumer thread hands each one with an ONVIF address to
// the owner as a record. Every vendor's device is listed: there is no vendor check here.
//
// The search has no end of its own: the engine counts as running for the provider's
// listening time, and its consumer goes on until the engine is stopped or destroyed.

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "discovery/discovery_engine.h"
#include "discovery/engine_worker.h"
#include "discovery/lan_address.h"
#include "discovery/scan_settings.h"
#include "discovery/wsd/wsd_provider.h"
#include "discovery/wsd/wsd_service_entry.h"
#include "platform/arp.h"
#include "platform/clock.h"

class CClientNotificationSink;

constexpr const char* kWsdSearchNamespace = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
constexpr const char* kWsdSearchPrefix = "wsdp";
constexpr const char* kWsdSearchType = "Device";

// What the engine works with. clock and arp outlive the engine.
struct WsdEngineServices {
    Clock& clock;
    ArpResolver& arp;
    // The computer's addresses and subnets: an answer naming a host outside them is refused.
    std::vector<LocalIpv4> locals;
    std::function<std::unique_ptr<WsdDiscoveryProvider>()> makeProvider;
    std::string logPath;  // the "tavrin_ws.txt" of the data folder
};

class WsdDiscoveryEngine final : public DiscoveryEngine {
public:
    explicit WsdDiscoveryEngine(WsdEngineServices services);
    ~WsdDiscoveryEngine() override;
    WsdDiscoveryEngine(const WsdDiscoveryEngine&) = delete;
    WsdDiscoveryEngine& operator=(const WsdDiscoveryEngine&) = delete;

    // The log follows the settings' Save Log flag. When the search cannot be set up, the
    // consumer runs with nothing to consume; SearchResult tells why.
    void Start(const ScanSettings& settings, DiscoverySink sink, std::stop_token stop) override;
    // True for the provider's listening time after Start.
    bool IsRunning() const override;
    void RequestStop() override;

    // The result of the last search set-up (kWsdOk or a failure of the provider).
    int32_t SearchResult() const { return m_searchResult; }

    struct State;

private:
    int32_t SetUpSearch();

    std::shared_ptr<State> m_state;
    EngineStop m_stop;
    std::jthread m_consumer;
    int64_t m_startedAtMs = 0;
    int32_t m_searchResult = kWsdFail;
    std::unique_ptr<WsdDiscoveryProvider> m_provider;
    CClientNotificationSink* m_sink = nullptr;
    IWSDiscoveryProviderNotify* m_notify = nullptr;
    bool m_attached = false;
    std::u16string m_tag;
};

// "Tag%05d" of a number below 100000.
std::u16string WsdSearchTag(unsigned random);
// The record of an entry, or nothing when its address or port is unusable. Any host may
// answer a search and name any address, so the probe path's checks apply: an IPv4 host must
// be a device address in one of the local subnets whose MAC the network gave by ARP (the
// sink looked it up); an IPv6 host must not be loopback, multicast or unspecified. The name
// is decoded as the probe path decodes it.
std::optional<DeviceRecord> RecordFromWsdEntry(const WsdServiceEntry& entry, const std::vector<LocalIpv4>& locals);
