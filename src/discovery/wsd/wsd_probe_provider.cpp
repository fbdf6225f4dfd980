/*
 * Implements the provider over plain UDP. SearchByType builds a Probe and starts a thread that
 * multicasts it from each local address and listens on the sending sockets for the listening time.
 * Each ProbeMatch becomes a WsdDiscoveredService with every property present, passed to the
 * attached sink at most once per endpoint reference, and the search ends with one completion or
 * failure notice. Search is shared by the provider and the thread, so the thread may outlive the
 * provider; sinkLock orders notifications against Attach and Detach.
 */
#include "discovery/wsd/wsd_probe_provider.h"

#include <mutex>
#include <set>

#include "comm/utf8.h"
#include "discovery/onvif/onvif_multicast_probe.h"
#include "discovery/onvif/onvif_probe_text.h"
#include "discovery/onvif/probe_match_parser.h"

namespace {

constexpr int kSearchWaitMs = 200;

std::vector<std::u16string> Wide(const std::vector<std::string>& items)
{
    std::vector<std::u16string> wide;
    for (const std::string& item : items)
        wide.push_back(Utf8ToUtf16(item));
    return wide;
}

}  // namespace

struct ProbeWsdProvider::Search {
    Search(DatagramNetwork& n, Clock& c, std::vector<Ipv4> l) : network(n), clock(c), locals(std::move(l)) {}

    DatagramNetwork& network;
    Clock& clock;
    std::vector<Ipv4> locals;
    // 1 while no search thread runs; SearchByType refuses a new search while it is 0.
    std::atomic<int> finished{1};

    // Held through every notification, so that Detach waits for one in flight.
    std::mutex sinkLock;
    IWSDiscoveryProviderNotify* sink = nullptr;

    void Notify(const WsdDiscoveredService* service, bool complete, bool failed, const std::u16string& tag)
    {
        std::lock_guard<std::mutex> guard(sinkLock);
        if (sink == nullptr)
            return;
        // One notice per call: a service is added, else a failure takes precedence over
        // completion.
        if (service != nullptr)
            sink->Add(service);
        else if (failed)
            sink->SearchFailed(kWsdFail, tag);
        else if (complete)
            sink->SearchComplete(tag);
    }
};

namespace {

using Search = ProbeWsdProvider::Search;

std::vector<std::unique_ptr<DatagramSocket>> OpenAndSend(Search& search, const std::string& probe)
{
    std::vector<std::unique_ptr<DatagramSocket>> sockets;
    // At most kMaxProbingAddresses sockets are kept; a socket that fails to open, bind to an
    // ephemeral port on its address, or send is skipped, so only sockets that sent the probe are
    // listened on.
    for (const Ipv4& local : search.locals) {
        if (sockets.size() == kMaxProbingAddresses)
            break;
        auto socket = search.network.OpenUdpSocket();
        if (!socket || !socket->Bind(local, 0))
            continue;
        socket->SetMulticastInterface(local);
        if (socket->SendTo(reinterpret_cast<const uint8_t*>(probe.data()), probe.size(), kWsDiscoveryGroup,
                           kWsDiscoveryPort))
            sockets.push_back(std::move(socket));
    }
    return sockets;
}

void RunSearch(std::stop_token stop, std::shared_ptr<Search> search, std::string probe, std::u16string tag)
{
    auto sockets = OpenAndSend(*search, probe);
    std::vector<DatagramSocket*> waitList;
    for (auto& socket : sockets)
        waitList.push_back(socket.get());
    std::vector<uint8_t> buffer(kProbeMatchMaxBytes);
    std::vector<size_t> readable;
    std::set<std::u16string> seen;
    const int64_t start = search->clock.NowMs();
    // Ends when no socket sent, on stop, or after kWsdSearchListenMs; a 200 ms wait with nothing
    // readable just checks those conditions again.
    while (!waitList.empty() && !stop.stop_requested() && search->clock.NowMs() - start < kWsdSearchListenMs) {
        if (search->network.WaitAnyReadable(waitList, kSearchWaitMs, readable) != WaitResult::Readable)
            continue;
        for (size_t index : readable) {
            const long length = waitList[index]->Receive(buffer.data(), buffer.size());
            // A failed or empty receive is skipped and listening goes on.
            if (length <= 0)
                continue;
            const auto service = ServiceFromProbeMatch(buffer.data(), static_cast<size_t>(length), tag);
            // A datagram that is not a ProbeMatch, a new endpoint beyond 4096 distinct ones, or an
            // endpoint already seen is not reported.
            if (!service || seen.size() >= kWsdMaxServicesPerSearch || !seen.insert(*service->endpointReference).second)
                continue;
            search->Notify(&*service, false, false, tag);
        }
    }
    // Failure is reported only when no socket sent the probe; otherwise completion, even with no
    // answers.
    search->Notify(nullptr, true, sockets.empty(), tag);
    // Set after the final notice, so a new search starts only once this one has notified.
    search->finished = 1;
}

}  // namespace

std::optional<WsdDiscoveredService> ServiceFromProbeMatch(const uint8_t* data, size_t size, const std::u16string& tag)
{
    std::string text;
    // NUL bytes are dropped and at most kProbeMatchMaxBytes bytes read.
    for (size_t i = 0; i < size && i < kProbeMatchMaxBytes; ++i) {
        if (data[i] != 0)
            text += static_cast<char>(data[i]);
    }
    // Any datagram without "ProbeMatch" in it is not a service.
    if (text.find("ProbeMatch") == std::string::npos)
        return std::nullopt;
    WsdDiscoveredService service;
    service.endpointReference = Utf8ToUtf16(EndpointReferenceAddress(text));
    service.probeResolveTag = tag;
    service.instanceId = Utf8ToUtf16(ProbeTagValue(text, "InstanceId"));
    service.types = Wide(SplitAtWhiteSpace(ProbeTagValue(text, "Types")));
    service.scopes = Wide(SplitScopes(ProbeTagValue(text, "Scopes")));
    service.xaddrs = Wide(SplitAtWhiteSpace(ProbeTagValue(text, "XAddrs")));
    // strtoull gives 0 for a missing or non-numeric MetadataVersion.
    service.metadataVersion = std::strtoull(ProbeTagValue(text, "MetadataVersion").c_str(), nullptr, 10);
    // Properties a probe answer does not carry are set empty rather than left absent, so the
    // sink's AllPropertiesPresent check passes.
    service.localTransportAddress = u"";
    service.remoteTransportAddress = u"";
    service.localInterfaceId = 0;
    service.extendedDiscoXml = u"";
    return service;
}

ProbeWsdProvider::ProbeWsdProvider(DatagramNetwork& network, Clock& clock, std::vector<Ipv4> localAddresses)
    : m_search(std::make_shared<Search>(network, clock, std::move(localAddresses)))
{
}

ProbeWsdProvider::~ProbeWsdProvider()
{
    // Detach also requests the thread's stop, so a running search ends at its next loop check.
    Detach();
    if (m_thread.joinable())
        m_thread.detach();  // holds its own reference to the search and ends within its listening time
}

int32_t ProbeWsdProvider::SetAddressFamily(int family)
{
    return family == kWsdAddressFamilyIpv4 ? kWsdOk : kWsdInvalidArgument;
}

int32_t ProbeWsdProvider::Attach(IWSDiscoveryProviderNotify* sink)
{
    if (sink == nullptr)
        return kWsdInvalidArgument;
    std::lock_guard<std::mutex> guard(m_search->sinkLock);
    if (m_search->sink != nullptr)
        return kWsdAlreadyAttached;
    sink->AddRef();
    m_search->sink = sink;
    return kWsdOk;
}

int32_t ProbeWsdProvider::Detach()
{
    // Stop is requested before sinkLock is taken; a notification in flight finishes first, and
    // none reaches the sink afterwards since sink is then null.
    m_thread.request_stop();
    std::lock_guard<std::mutex> guard(m_search->sinkLock);
    if (m_search->sink == nullptr)
        return kWsdNotAttached;
    m_search->sink->Release();
    m_search->sink = nullptr;
    return kWsdOk;
}

int32_t ProbeWsdProvider::SearchByType(const std::vector<WsdQualifiedName>& types, const std::u16string& tag)
{
    // Exactly one type is accepted.
    if (types.size() != 1)
        return kWsdInvalidArgument;
    {
        std::lock_guard<std::mutex> guard(m_search->sinkLock);
        if (m_search->sink == nullptr)
            return kWsdNotAttached;
    }
    if (m_search->finished == 0)
        return kWsdFail;
    // A finished earlier thread is joined before the member is replaced.
    if (m_thread.joinable())
        m_thread.join();
    const WsdQualifiedName& type = types.front();
    const std::string probe = BuildProbeText(type.prefix, type.nsUrl,
                                             ProbeMessageId(ProbeRandom(), m_search->clock.WallSeconds()), type.name);
    // Cleared before the thread starts, so a second call made at once sees the search running.
    m_search->finished = 0;
    m_thread = std::jthread(RunSearch, m_search, probe, tag);
    return kWsdOk;
}
