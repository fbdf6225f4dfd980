/*
 * Receives the provider's notifications on its threads and keeps each fully described service as a
 * WsdServiceEntry, with the MAC that ARP gives for its IPv4 host, in a locked vector. TrySwap
 * hands the whole vector to the consumer. The object is reference counted and deletes itself when
 * the count reaches zero.
 */
#include "discovery/wsd/client_notification_sink.h"

#include <cstring>

#include "comm/ip_addr.h"
#include "discovery/onvif/onvif_record_step.h"

namespace {

constexpr int kLockPollMs = 5;

// Narrows a zero-terminated UTF-16 host to single bytes; each unit at or above 0x80 becomes '?'.
std::string HostText(const char16_t* host)
{
    std::string text;
    for (; *host != 0; ++host)
        text += *host < 0x80 ? static_cast<char>(*host) : '?';
    return text;
}

}  // namespace

CClientNotificationSink::CClientNotificationSink(ArpResolver& arp, Clock& clock) : m_arp(arp), m_clock(clock)
{
}

// Only the notify interface and the base interface are served. Success adds a reference the caller
// must release; out is cleared first so a failure leaves it null.
int32_t CClientNotificationSink::QueryInterface(const std::string& iid, void** out)
{
    if (out == nullptr)
        return kWsdInvalidArgument;
    *out = nullptr;
    if (iid != kIidProviderNotify && iid != kIidUnknown)
        return kWsdNoInterface;
    AddRef();
    *out = static_cast<IWSDiscoveryProviderNotify*>(this);
    return kWsdOk;
}

uint32_t CClientNotificationSink::AddRef()
{
    return ++m_references;
}

uint32_t CClientNotificationSink::Release()
{
    // The decremented count is kept in a local because no member may be read after delete this.
    const uint32_t left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

// The provider's threads wait by polling so that none of them blocks on the consumer.
std::unique_lock<std::mutex> CClientNotificationSink::LockPolling()
{
    // Tries once, then sleeps kLockPollMs (5 ms) before each new try.
    std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
    while (!lock.owns_lock()) {
        m_clock.SleepMs(kLockPollMs);
        lock.try_lock();
    }
    return lock;
}

int32_t CClientNotificationSink::Add(const WsdDiscoveredService* service)
{
    if (service == nullptr)
        return kWsdInvalidArgument;
    // A service missing any property is ignored, still reporting success to the provider.
    if (!service->AllPropertiesPresent())
        return kWsdOk;
    WsdServiceEntry entry = EntryFromServiceTexts(*service->scopes, *service->xaddrs);
    // The ARP lookup runs before the lock is taken, so it never holds up TrySwap; without an IPv4
    // host or an ARP answer, entry.mac stays as EntryFromServiceTexts set it.
    if (const auto address = ParseIpv4(HostText(entry.host))) {
        if (const auto mac = m_arp.LookupMac(*address))
            std::memcpy(entry.mac, mac->data(), mac->size());
    }
    const auto lock = LockPolling();
    // Once kWsdMaxPendingEntries (4096) entries wait, each new service is dropped, still with
    // success.
    if (m_entries.size() >= kWsdMaxPendingEntries)
        return kWsdOk;
    // Capacity grows in steps of kWsdEntryGrowth (20); after a swap the vector is the consumer's
    // emptied batch and may keep that batch's capacity.
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(m_entries.size() + kWsdEntryGrowth);
    m_entries.push_back(entry);
    return kWsdOk;
}

int32_t CClientNotificationSink::Remove(const WsdDiscoveredService*)
{
    const auto lock = LockPolling();
    return kWsdOk;
}

int32_t CClientNotificationSink::SearchFailed(int32_t, const std::u16string&)
{
    const auto lock = LockPolling();
    return kWsdOk;
}

int32_t CClientNotificationSink::SearchComplete(const std::u16string&)
{
    const auto lock = LockPolling();
    return kWsdOk;
}

bool CClientNotificationSink::TrySwap(std::vector<WsdServiceEntry>& batch)
{
    // Gives up at once, returning false, when a provider thread holds the lock.
    std::unique_lock<std::mutex> lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    m_entries.swap(batch);
    return true;
}
