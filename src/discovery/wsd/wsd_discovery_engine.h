#pragma once
// The WS-Discovery search: one search by type "Device" through a provider; the sink collects
// every service that answers and a consumer thread hands each one with an ONVIF address to
// the owner as a record. Every vendor's device is listed: there is no vendor check here.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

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
    std::function<std::unique_ptr<WsdDiscoveryProvider>()> makeProvider;
    std::string logPath;  // the "tavrin_ws.txt" of the data folder
};

class WsdDiscoveryEngine {
public:
    WsdDiscoveryEngine(WsdEngineServices services, DiscoveryCallback callback, void* context);
    ~WsdDiscoveryEngine();
    WsdDiscoveryEngine(const WsdDiscoveryEngine&) = delete;
    WsdDiscoveryEngine& operator=(const WsdDiscoveryEngine&) = delete;

    // The Save Log switch as it was at scan start; the owner sets it before each Start.
    bool saveLog = false;

    // The result of the search set-up; on failure the consumer runs with nothing to consume.
    int32_t Start();

    struct State;

private:
    int32_t SetUpSearch();

    std::shared_ptr<State> m_state;
    std::thread m_consumer;
    std::unique_ptr<WsdDiscoveryProvider> m_provider;
    CClientNotificationSink* m_sink = nullptr;
    IWSDiscoveryProviderNotify* m_notify = nullptr;
    bool m_attached = false;
    std::u16string m_tag;
};

// "Tag%05d" of a number below 100000.
std::u16string WsdSearchTag(unsigned random);
// The record of an entry, or nothing when its address or port is unusable.
std::optional<DeviceRecord> RecordFromWsdEntry(const WsdServiceEntry& entry);
