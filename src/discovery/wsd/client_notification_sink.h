#pragma once
// The search's notification sink: every service the provider reports becomes a
// WsdServiceEntry in a vector the engine's consumer swaps out whole.

#include <atomic>
#include <mutex>
#include <vector>

#include "discovery/wsd/wsd_provider.h"
#include "discovery/wsd/wsd_service_entry.h"
#include "platform/arp.h"
#include "platform/clock.h"

// Entries waiting for the consumer; later services are dropped.
constexpr size_t kWsdMaxPendingEntries = 4096;
constexpr size_t kWsdEntryGrowth = 20;

class CClientNotificationSink final : public IWSDiscoveryProviderNotify {
public:
    // Starts with one reference, the creator's. arp and clock outlive the sink.
    CClientNotificationSink(ArpResolver& arp, Clock& clock);

    int32_t QueryInterface(const std::string& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    int32_t Add(const WsdDiscoveredService* service) override;
    int32_t Remove(const WsdDiscoveredService* service) override;
    int32_t SearchFailed(int32_t result, const std::u16string& tag) override;
    int32_t SearchComplete(const std::u16string& tag) override;

    // Swaps the sink's entries with batch when the lock is free at once.
    bool TrySwap(std::vector<WsdServiceEntry>& batch);

private:
    ~CClientNotificationSink() = default;
    std::unique_lock<std::mutex> LockPolling();

    std::atomic<uint32_t> m_references{1};
    ArpResolver& m_arp;
    Clock& m_clock;
    std::mutex m_lock;
    std::vector<WsdServiceEntry> m_entries;
};
