/*
 * Runs one scan's engines and gathers what they deliver. Start releases any earlier run, resets
 * the counters and makes the engines. Each engine reports through the callback from Sink, which
 * filters records, queues them in m_pending and counts them. TakeIn drains the queue into a store,
 * and Ended decides when the run is over. Release stops the engines and keeps their drop counts,
 * so counts() stays valid afterwards.
 */
#include "discovery/scan_run.h"

#include <algorithm>
#include <memory>

#include "discovery/lan_address.h"

namespace {

constexpr int kSearchQuietHighMs = 1000;
constexpr int kSearchQuietSlowerMs = 2000;

}  // namespace

int SearchQuietMs(int32_t scanSpeed)
{
    return scanSpeed == static_cast<int32_t>(ScanSpeed::High) ? kSearchQuietHighMs : kSearchQuietSlowerMs;
}

ScanRun::ScanRun(Clock& clock, MakeScanEngines makeEngines) : m_clock(clock), m_makeEngines(std::move(makeEngines))
{
}

ScanRun::~ScanRun()
{
    Release();
}

void ScanRun::Start(const ScanSettings& settings, const std::vector<std::string>& interfaces)
{
    Release();
    // These counters are atomics shared with the engines' threads, reset here before any engine
    // starts.
    for (std::atomic<size_t>* count : {&m_delivered, &m_udp, &m_onvif, &m_wsd, &m_notRowAddress})
        *count = 0;
    m_firstAtMs = -1;
    m_lastAtMs = -1;
    m_lastSearchAtMs = -1;
    m_releasedKernelDrops = 0;
    m_releasedQueueDrops = 0;
    // A fresh source is needed for each run, since one that has been asked to stop stays stopped.
    m_stop = std::stop_source();
    m_started = true;
    m_startedAtMs = m_clock.NowMs();
    m_engines = m_makeEngines(settings, interfaces);
    if (m_engines.udp)
        m_engines.udp->Start(settings, Sink(), m_stop.get_token());
    if (m_engines.onvif)
        m_engines.onvif->Start(settings, Sink(), m_stop.get_token());
    // The search's last answers still arrive during the release grace.
    if (m_engines.search)
        m_engines.search->Start(settings, Sink(), {});
}

bool ScanRun::Busy() const
{
    return (m_engines.udp && m_engines.udp->IsRunning()) || (m_engines.onvif && m_engines.onvif->IsRunning());
}

bool ScanRun::SearchListening() const
{
    return m_engines.search && m_engines.search->IsRunning();
}

bool ScanRun::Ended(int32_t scanSpeed) const
{
    if (Busy())
        return false;
    if (!SearchListening())
        return true;
    // Quiet time counts from the start until a search record arrives. Started at 10000 ms, with
    // the last search record at 12500 and now at 13600 at high speed, the gap is 1100, which is at
    // least 1000, so the run has ended.
    const int64_t heard = std::max(m_startedAtMs, counts().lastSearchAtMs);
    return m_clock.NowMs() - heard >= SearchQuietMs(scanSpeed);
}

void ScanRun::RequestStop()
{
    m_stop.request_stop();
}

void ScanRun::Release(bool grace)
{
    RequestStop();
    // Stopping is requested even when nothing runs, and a second Release does nothing more.
    if (!m_started)
        return;
    m_started = false;
    if (grace)
        m_clock.SleepMs(kReleaseGraceMs);
    // The engines' counts go with them.
    const ScanCounts drops = WithEngineDrops({});
    m_releasedKernelDrops = drops.kernelDrops;
    m_releasedQueueDrops = drops.queueDrops;
    m_engines = ScanEngines{};
}

ScanCounts ScanRun::WithEngineDrops(ScanCounts counts) const
{
    counts.kernelDrops = 0;
    counts.queueDrops = 0;
    // Both totals are rebuilt from zero over the engines that exist, so an absent engine adds
    // nothing.
    for (const DiscoveryEngine* engine : {m_engines.udp.get(), m_engines.onvif.get(), m_engines.search.get()}) {
        if (engine) {
            counts.kernelDrops += engine->KernelDrops();
            counts.queueDrops += engine->QueueDrops();
        }
    }
    return counts;
}

size_t ScanRun::TakeIn(DeviceStore& store, const TakeInPace& pace, const OfferObserver& onOffer,
                       const std::stop_token& stop)
{
    return TakeInPendingRecords(m_pending, store, m_clock, pace, onOffer, stop);
}

ScanCounts ScanRun::counts() const
{
    ScanCounts counts{m_delivered, m_udp, m_onvif, m_wsd, m_firstAtMs, m_lastAtMs, m_lastSearchAtMs};
    if (m_started) {
        counts = WithEngineDrops(counts);
    } else {
        counts.kernelDrops = m_releasedKernelDrops;
        counts.queueDrops = m_releasedQueueDrops;
    }
    counts.pendingDropped = m_pending.dropped();
    counts.notRowAddress = m_notRowAddress;
    return counts;
}

DiscoverySink ScanRun::Sink()
{
    // The engines' threads may outlive a release, which replaces m_engines: they keep their
    // own copy of the addresses.
    auto own = std::make_shared<const std::vector<Ipv4>>(m_engines.ownAddresses);
    return [this, own](const DeviceRecord* record, uint32_t code, const RecordOrigin& origin) {
        // Records with an unknown code, or no record at all, are neither queued nor counted.
        if (record == nullptr || (code != DISC_UDP_RECORD && code != DISC_ONVIF_RECORD && code != DISC_WSD_RECORD))
            return;
        if (!IsRowAddress(*record, *own)) {
            ++m_notRowAddress;
            return;
        }
        m_pending.Push(*record, origin);
        const int64_t now = m_clock.NowMs();
        ++m_delivered;
        // Each record counts toward exactly one of the three per-engine totals.
        ++(code == DISC_UDP_RECORD ? m_udp : code == DISC_ONVIF_RECORD ? m_onvif : m_wsd);
        int64_t unset = -1;
        // Only the first record moves m_firstAtMs from -1; later records fail the exchange and
        // leave it unchanged.
        m_firstAtMs.compare_exchange_strong(unset, now);
        m_lastAtMs = now;
        // Only search records move the quiet clock that Ended reads.
        if (code == DISC_WSD_RECORD)
            m_lastSearchAtMs = now;
    };
}
