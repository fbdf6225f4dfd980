/*
 * Tests the WS-Discovery path that finds ONVIF devices. Service texts become entries, and entries
 * become device records only when their address and port are usable. A reference-counted
 * notification sink gathers entries through Add and SearchComplete and hands the batch over
 * through TrySwap. WsdDiscoveryEngine gets a provider from a factory and searches by type under a
 * tag. It passes each record to the owner's callback and logs every service. ProbeWsdProvider
 * sends the multicast probe over a fake network and reports each endpoint it hears once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "comm/utf8.h"
#include "discovery/onvif/onvif_log_lines.h"
#include "discovery/onvif/onvif_multicast_probe.h"
#include "discovery/wsd/client_notification_sink.h"
#include "discovery/wsd/wsd_discovery_engine.h"
#include "discovery/wsd/wsd_probe_provider.h"
#include "support/fake_network.h"
#include "support/onvif_fakes.h"

namespace {

// Converts UTF-16 results to UTF-8 so they compare against plain string literals.
std::string Narrow(const char16_t* text)
{
    return Utf16ToUtf8(text);
}

// Sets every property of a discovered service. The sink ignores a service with any property unset,
// as the ClientNotificationSink test shows by clearing metadataVersion.
WsdDiscoveredService Service(std::vector<std::u16string> scopes, std::vector<std::u16string> xaddrs)
{
    WsdDiscoveredService s;
    s.endpointReference = u"urn:uuid:1";
    s.probeResolveTag = u"Tag00001";
    s.instanceId = u"1";
    s.types = std::vector<std::u16string>{u"dn:NetworkVideoTransmitter"};
    s.scopes = std::move(scopes);
    s.xaddrs = std::move(xaddrs);
    s.metadataVersion = 1;
    s.localTransportAddress = u"";
    s.remoteTransportAddress = u"";
    s.localInterfaceId = 0;
    s.extendedDiscoXml = u"";
    return s;
}

}  // namespace

TEST(WsdServiceEntry, ScopesAndXAddrsGiveNameHostAndPort)
{
    struct Case {
        std::vector<std::u16string> scopes;
        std::vector<std::u16string> xaddrs;
        const char* name;
        const char* host;
        uint16_t port;
    };
    // Host and port come only from an XAddr whose path holds /onvif. Without a port the default 80
    // is used, and IPv6 hosts lose their brackets. At this stage the scope name is kept still
    // percent-encoded.
    const Case cases[] = {
        {{u"onvif://www.onvif.org/name/Gate"},
         {u"http://192.168.1.40:8000/onvif/device_service"},
         "Gate",
         "192.168.1.40",
         8000},
        {{}, {u"http://192.168.1.41/onvif/device_service"}, "", "192.168.1.41", 80},
        {{}, {u"http://[fe80::2]/onvif/device_service"}, "", "fe80::2", 80},
        {{}, {u"http://[fe80::2]:8080/onvif/device_service"}, "", "fe80::2", 8080},
        {{}, {u"http://192.168.1.42/device_service"}, "", "", 0},                 // no "/onvif": no address
        {{u"onvif://www.onvif.org/name/Lobby%20Cam"}, {}, "Lobby%20Cam", "", 0},  // taken as it is
        // later items overwrite earlier ones
        {{u"onvif://www.onvif.org/name/A", u"onvif://www.onvif.org/name/B"},
         {u"http://10.0.0.1/onvif/a", u"http://10.0.0.2:81/onvif/b"},
         "B",
         "10.0.0.2",
         81},
        // A dual-stack device is reached at its IPv4 address, whichever it lists first: an IPv6
        // link-local host has no MAC by ARP and may not be reachable from our subnet.
        {{}, {u"http://10.0.0.3/onvif/a", u"http://[fe80::3]/onvif/a"}, "", "10.0.0.3", 80},
        {{}, {u"http://[fe80::3]/onvif/a", u"http://10.0.0.3:81/onvif/a"}, "", "10.0.0.3", 81},
    };
    for (const Case& c : cases) {
        const WsdServiceEntry entry = EntryFromServiceTexts(c.scopes, c.xaddrs);
        EXPECT_EQ(Narrow(entry.name), c.name) << c.host;
        EXPECT_EQ(Narrow(entry.host), c.host) << c.host;
        EXPECT_EQ(entry.port, c.port) << c.host;
    }
    // The IPv6 host of a dual-stack device is kept beside, in either order.
    for (const auto& xaddrs : {std::vector<std::u16string>{u"http://10.0.0.3/onvif/a", u"http://[fe80::3]/onvif/a"},
                               std::vector<std::u16string>{u"http://[fe80::3]/onvif/a", u"http://10.0.0.3/onvif/a"}}) {
        const WsdServiceEntry entry = EntryFromServiceTexts({}, xaddrs);
        EXPECT_EQ(Narrow(entry.ipv6Host), "fe80::3") << Narrow(xaddrs[0].c_str());
    }
    EXPECT_EQ(Narrow(EntryFromServiceTexts({}, {u"http://10.0.0.3/onvif/a"}).ipv6Host), "");
    // A scope name of 60 characters is cut to kWsdNameChars.
    const std::u16string longName = u"onvif://www.onvif.org/name/" + std::u16string(60, u'n');
    EXPECT_EQ(Narrow(EntryFromServiceTexts({longName}, {}).name).size(), kWsdNameChars);
}

const std::vector<LocalIpv4> kLocals = {{{192, 168, 1, 2}, {255, 255, 255, 0}}};

// Marks the entry as answered by ARP through a nonzero first MAC byte. An IPv4 entry without that
// byte is refused, as the silent entry below shows.
WsdServiceEntry Answered(std::vector<std::u16string> scopes, std::vector<std::u16string> xaddrs)
{
    WsdServiceEntry entry = EntryFromServiceTexts(scopes, xaddrs);
    entry.mac[0] = 0x02;  // the network answered ARP
    return entry;
}

TEST(WsdServiceEntry, RecordsNeedAUsableAddressAndPort)
{
    const WsdServiceEntry entry =
        Answered({u"onvif://www.onvif.org/name/Gate"}, {u"http://192.168.1.40:8000/onvif/device_service"});
    // A valid IPv4 entry becomes a record of kind kOnvif with flag kValid. The port goes into both
    // httpPort and httpPortAlt, and the MAC is copied from the entry.
    auto record = RecordFromWsdEntry(entry, kLocals);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ipVersion, kIpVersion4);
    EXPECT_EQ(std::vector<uint8_t>(record->ipv4Address, record->ipv4Address + 4),
              (std::vector<uint8_t>{192, 168, 1, 40}));
    EXPECT_EQ(record->httpPort, 8000);
    EXPECT_EQ(record->httpPortAlt, 8000);
    EXPECT_STREQ(record->name, "Gate");
    EXPECT_EQ(record->modelCode, kModelCodeOtherOnvif);
    EXPECT_EQ(record->sourceKind, SourceKind::kOnvif);
    EXPECT_EQ(record->flags, RecordFlag::kValid);
    EXPECT_EQ(record->mac[0], 0x02);

    // This IPv6 link-local entry is built without Answered and still gives a record, with the
    // bytes of fe80::2 copied into ipv6Address.
    record = RecordFromWsdEntry(EntryFromServiceTexts({}, {u"http://[fe80::2]/onvif/device_service"}), kLocals);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->ipVersion, kIpVersion6);
    EXPECT_EQ(record->ipv6Address[0], 0xfe);
    EXPECT_EQ(record->ipv6Address[1], 0x80);
    EXPECT_EQ(record->ipv6Address[15], 0x02);
    EXPECT_EQ(record->httpPort, 80);

    // Refused in turn: the subnet's broadcast address, an address starting with 0, a host name,
    // port 0, and a path without /onvif.
    for (const char16_t* bad : {u"http://192.168.1.255/onvif/x", u"http://0.1.2.3/onvif/x", u"http://name/onvif/x",
                                u"http://192.168.1.40:0/onvif/x", u"http://192.168.1.40/x"})
        EXPECT_FALSE(RecordFromWsdEntry(Answered({}, {bad}), kLocals)) << Narrow(bad);
}

// Any host may answer a search and name any address; the probe path's checks keep forged
// answers out of the list: loopback (a row at 127.0.0.1:18086 was made so), multicast,
// broadcast, another subnet, and a host the network does not answer ARP for.
TEST(WsdServiceEntry, ForgedAddressesAreRefused)
{
    // Each forged address is refused even though ARP is marked answered: loopback, multicast, the
    // subnet's network address, another subnet, IPv6 loopback and IPv6 multicast.
    for (const char16_t* forged :
         {u"http://127.0.0.1:18086/onvif/device_service", u"http://239.255.255.250/onvif/device_service",
          u"http://192.168.1.0/onvif/device_service", u"http://10.9.9.9/onvif/device_service",
          u"http://[::1]:80/onvif/device_service", u"http://[ff02::1]/onvif/device_service"})
        EXPECT_FALSE(RecordFromWsdEntry(Answered({}, {forged}), kLocals)) << Narrow(forged);
    const WsdServiceEntry silent = EntryFromServiceTexts({}, {u"http://192.168.1.40/onvif/device_service"});
    EXPECT_FALSE(RecordFromWsdEntry(silent, kLocals)) << "no ARP answer";
}

// A scope name reaches the list as the probe path gives it: "%20" and "+" are spaces.
TEST(WsdServiceEntry, NamesAreDecodedAsOnTheProbePath)
{
    // Decoding happens when the record is made. %20 and + become spaces, percent-encoded bytes are
    // copied through as UTF-8 bytes, and %25 becomes a single %.
    const struct {
        const char16_t* scope;
        const char* name;
    } cases[] = {
        {u"onvif://www.onvif.org/name/Lobby%20Cam", "Lobby Cam"},
        {u"onvif://www.onvif.org/name/Lobby+Cam", "Lobby Cam"},
        {u"onvif://www.onvif.org/name/Caf%C3%A9", "Caf\xC3\xA9"},
        {u"onvif://www.onvif.org/name/100%25", "100%"},
    };
    for (const auto& c : cases) {
        const auto record =
            RecordFromWsdEntry(Answered({c.scope}, {u"http://192.168.1.40/onvif/device_service"}), kLocals);
        ASSERT_TRUE(record) << c.name;
        EXPECT_STREQ(record->name, c.name);
    }
}

TEST(ClientNotificationSink, InterfacesReferencesAndAdd)
{
    FakeArp arp;
    arp.Set({192, 168, 1, 40}, kOtherVendorMac);
    FakeClock clock;
    // The sink starts with one reference held by the test. The successful QueryInterface adds a
    // second, so the two Release calls at the end return 1 and then 0.
    auto* sink = new CClientNotificationSink(arp, clock);
    void* out = nullptr;
    // An unknown interface id returns kWsdNoInterface and leaves out null.
    EXPECT_EQ(sink->QueryInterface("{00000000-0000-0000-0000-000000000001}", &out), kWsdNoInterface);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(sink->QueryInterface(kIidProviderNotify, &out), kWsdOk);
    auto* notify = static_cast<IWSDiscoveryProviderNotify*>(out);
    // Add refuses a null service. It returns kWsdOk for an incomplete one but keeps nothing, so
    // only the complete service reaches the batch.
    EXPECT_EQ(notify->Add(nullptr), kWsdInvalidArgument);
    WsdDiscoveredService incomplete = Service({}, {u"http://192.168.1.40/onvif/device_service"});
    incomplete.metadataVersion.reset();
    EXPECT_EQ(notify->Add(&incomplete), kWsdOk);  // ignored
    const WsdDiscoveredService complete = Service({}, {u"http://192.168.1.40/onvif/device_service"});
    EXPECT_EQ(notify->Add(&complete), kWsdOk);
    EXPECT_EQ(notify->SearchComplete(u"Tag00001"), kWsdOk);
    std::vector<WsdServiceEntry> batch;
    // TrySwap hands over the gathered entries. The entry's MAC is the one the fake ARP gives for
    // 192.168.1.40.
    ASSERT_TRUE(sink->TrySwap(batch));
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(MacAddress(std::to_array(batch[0].mac)), kOtherVendorMac);
    EXPECT_EQ(notify->Release(), 1u);
    EXPECT_EQ(sink->Release(), 0u);
}

TEST(WsdSearch, TagForm)
{
    // The tag is Tag followed by five digits. 42 is zero-padded to 00042, and 123456 keeps only
    // its last five digits, 23456.
    EXPECT_EQ(WsdSearchTag(42), u"Tag00042");
    EXPECT_EQ(WsdSearchTag(123456), u"Tag23456");
}

TEST(WsdSearch, ServiceFromProbeMatch)
{
    // Scopes are split on spaces and newlines, so the padded text gives two scopes, and the types
    // give two types as well. The parsed service has every property set.
    const std::string text =
        "<d:ProbeMatches><d:ProbeMatch><a:EndpointReference><a:Address>urn:uuid:77</a:Address></a:EndpointReference>"
        "<d:Types>dn:NetworkVideoTransmitter tds:Device</d:Types><d:Scopes> onvif://www.onvif.org/name/Gate\n"
        "onvif://www.onvif.org/type/video </d:Scopes><d:XAddrs>http://10.77.0.5/onvif/device_service</d:XAddrs>"
        "<d:MetadataVersion>4</d:MetadataVersion></d:ProbeMatch></d:ProbeMatches>";
    const auto service = ServiceFromProbeMatch(reinterpret_cast<const uint8_t*>(text.data()), text.size(), u"Tag1");
    ASSERT_TRUE(service);
    EXPECT_TRUE(service->AllPropertiesPresent());
    EXPECT_EQ(*service->endpointReference, u"urn:uuid:77");
    EXPECT_EQ(service->scopes->size(), 2u);
    EXPECT_EQ(service->types->size(), 2u);
    EXPECT_EQ(*service->metadataVersion, 4u);
    const std::string probe = "<Probe><Types>x</Types></Probe>";
    // A message with no ProbeMatch gives no service.
    EXPECT_FALSE(ServiceFromProbeMatch(reinterpret_cast<const uint8_t*>(probe.data()), probe.size(), u"Tag1"));
}

namespace {

// A provider that reports a fixed list of services from its own thread.
class ScriptedProvider final : public WsdDiscoveryProvider {
public:
    explicit ScriptedProvider(std::vector<WsdDiscoveredService> services) : m_services(std::move(services)) {}
    // Joins the reporting thread if Detach did not, so the thread never outlives the provider.
    ~ScriptedProvider() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Accepts only the IPv4 address family.
    int32_t SetAddressFamily(int family) override { return family == kWsdAddressFamilyIpv4 ? kWsdOk : kWsdFail; }
    // Keeps the sink with a reference of its own, which Detach releases.
    int32_t Attach(IWSDiscoveryProviderNotify* sink) override
    {
        sink->AddRef();
        m_sink = sink;
        return kWsdOk;
    }
    // Joins the reporting thread before releasing the sink, so no Add or SearchComplete reaches a
    // released sink.
    int32_t Detach() override
    {
        if (m_thread.joinable())
            m_thread.join();
        m_sink->Release();
        return kWsdOk;
    }
    // Records the searched types and tag. It then reports every scripted service, followed by the
    // completion, from a new thread.
    int32_t SearchByType(const std::vector<WsdQualifiedName>& types, const std::u16string& tag) override
    {
        searched = types;
        searchTag = tag;
        m_thread = std::thread([this] {
            for (const WsdDiscoveredService& s : m_services)
                m_sink->Add(&s);
            m_sink->SearchComplete(searchTag);
        });
        return kWsdOk;
    }

    // Static, so the test can still read what was searched after the engine has destroyed its
    // provider.
    static inline std::vector<WsdQualifiedName> searched;
    static inline std::u16string searchTag;

private:
    std::vector<WsdDiscoveredService> m_services;
    IWSDiscoveryProviderNotify* m_sink = nullptr;
    std::thread m_thread;
};

// Collects records delivered with code DISC_WSD_RECORD and ignores other codes. The mutex guards
// the list because the callback runs on other threads while the test polls Count.
struct WsdOwner {
    std::mutex lock;
    std::vector<DeviceRecord> records;
    DiscoverySink Sink()
    {
        return [this](const DeviceRecord* record, uint32_t code, const RecordOrigin&) {
            std::lock_guard<std::mutex> guard(lock);
            if (code == DISC_WSD_RECORD && record != nullptr)
                records.push_back(*record);
        };
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return records.size();
    }
};

class WsdEngineTest : public TempFolderTest {};

}  // namespace

TEST_F(WsdEngineTest, EveryVendorsServiceWithAnOnvifAddressIsDelivered)
{
    ScaledClock clock{100};  // a 6.5 s listening lasts 65 ms
    FakeArp arp;
    arp.Set({192, 168, 1, 40}, kOtherVendorMac);
    WsdOwner owner;
    // Three services: Gate, with an /onvif address the fake ARP answers; NoOnvif, whose XAddr
    // lacks /onvif; and an IPv6 link-local one.
    auto makeProvider = []() -> std::unique_ptr<WsdDiscoveryProvider> {
        return std::make_unique<ScriptedProvider>(std::vector<WsdDiscoveredService>{
            Service({u"onvif://www.onvif.org/name/Gate"}, {u"http://192.168.1.40:8000/onvif/device_service"}),
            Service({u"onvif://www.onvif.org/name/NoOnvif"}, {u"http://192.168.1.43/device_service"}),
            Service({}, {u"http://[fe80::2]/onvif/device_service"})});
    };
    {
        WsdDiscoveryEngine engine(WsdEngineServices{clock, arp, kLocals, makeProvider, PathOf(kWsdLogName)});
        ScanSettings settings;
        settings.scanFlags = ScanFlag::kOnvif | ScanFlag::kSaveLog;
        // kSaveLog makes the engine write the log file in the temporary folder, which is checked
        // at the end.
        engine.Start(settings, owner.Sink(), {});
        EXPECT_EQ(engine.SearchResult(), kWsdOk);
        // Waits up to 2000 rounds of 2 ms for the two expected records, then 20 ms more so a
        // wrongly delivered third would show. The engine is destroyed at the end of the block,
        // before the records are read without the lock.
        for (int i = 0; i < 2000 && owner.Count() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(owner.records.size(), 2u);
    EXPECT_STREQ(owner.records[0].name, "Gate");
    EXPECT_EQ(owner.records[1].ipVersion, kIpVersion6);
    // The engine searches for one type, wsdp:Device, under a tag made of Tag plus five digits.
    ASSERT_EQ(ScriptedProvider::searched.size(), 1u);
    EXPECT_EQ(ScriptedProvider::searched[0].name, "Device");
    EXPECT_EQ(ScriptedProvider::searched[0].prefix, "wsdp");
    EXPECT_EQ(ScriptedProvider::searched[0].nsUrl, "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous");
    EXPECT_EQ(ScriptedProvider::searchTag.substr(0, 3), u"Tag");
    EXPECT_EQ(ScriptedProvider::searchTag.size(), 8u);
    // The log has one line per service, including the dropped NoOnvif with an empty ip and port 0.
    // Each name appears as its scope gave it.
    EXPECT_EQ(ReadFile(PathOf(kWsdLogName)), "ws_ip=192.168.1.40_port=8000_name=Gate\n"
                                             "ws_ip=_port=0_name=NoOnvif\n"
                                             "ws_ip=fe80::2_port=80_name=\n");
}

TEST_F(WsdEngineTest, FailingSetUpIsReturnedAndTheEngineStillEnds)
{
    ScaledClock clock{100};  // a 6.5 s listening lasts 65 ms
    FakeArp arp;
    WsdOwner owner;
    // A null provider factory makes the search fail. The engine still starts, and it is destroyed
    // at the end of the test.
    WsdDiscoveryEngine engine(WsdEngineServices{clock, arp, kLocals, nullptr, PathOf(kWsdLogName)});
    engine.Start(ScanSettings{}, owner.Sink(), {});
    EXPECT_NE(engine.SearchResult(), kWsdOk);
}

TEST(ProbeWsdProvider, SearchesByTypeAndReportsEachEndpointOnce)
{
    FakeClock clock;
    FakeNetwork network(clock);
    FakeArp arp;
    const std::string match =
        "<d:ProbeMatch><a:Address>urn:uuid:5</a:Address><d:Scopes>onvif://www.onvif.org/name/Gate</d:Scopes>"
        "<d:XAddrs>http://10.77.0.5/onvif/device_service</d:XAddrs></d:ProbeMatch>";
    // The same endpoint, urn:uuid:5, answers at 100 ms and again at 200 ms, and the batch counts
    // it once.
    network.ScheduleReply(100, {match.begin(), match.end()});
    network.ScheduleReply(200, {match.begin(), match.end()});
    // gSOAP-based stacks: an anonymous ReplyTo in the header comes before each match's own
    // EndpointReference; two such devices are two services.
    for (const char* id : {"urn:uuid:6", "urn:uuid:7"}) {
        const std::string replyTo =
            std::string("<e:Header><a:ReplyTo><a:Address>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/"
                        "anonymous</a:Address></a:ReplyTo></e:Header><d:ProbeMatch><a:EndpointReference><a:Address>") +
            id +
            "</a:Address></a:EndpointReference><d:XAddrs>http://10.77.0.6/onvif/device_service</d:XAddrs>"
            "</d:ProbeMatch>";
        // Both replies arrive at 300 ms and differ only in their EndpointReference, so they count
        // as two services.
        network.ScheduleReply(300, {replyTo.begin(), replyTo.end()});
    }
    // The fake ARP knows no address here, yet all three entries reach the batch, so the sink keeps
    // entries without an ARP answer.
    auto* sink = new CClientNotificationSink(arp, clock);
    {
        ProbeWsdProvider provider(network, clock, {{10, 77, 0, 1}});
        EXPECT_EQ(provider.SetAddressFamily(kWsdAddressFamilyIpv4), kWsdOk);
        ASSERT_EQ(provider.Attach(sink), kWsdOk);
        ASSERT_EQ(
            provider.SearchByType(
                {{"http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous", "wsdp", "Device"}}, u"Tag00001"),
            kWsdOk);
        // Waits, at most 2000 rounds of 1 ms, until the fake clock reaches kWsdSearchListenMs,
        // then 20 ms more before Detach.
        for (int i = 0; i < 2000 && clock.NowMs() < kWsdSearchListenMs; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(provider.Detach(), kWsdOk);
    }
    const auto sent = network.Sent();
    // Exactly one probe is sent, to the WS-Discovery multicast group and port. It names the type
    // with its wsdp prefix and declares that prefix's namespace.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, kWsDiscoveryGroup);
    EXPECT_EQ(sent[0].port, kWsDiscoveryPort);
    const std::string probe(sent[0].bytes.begin(), sent[0].bytes.end());
    EXPECT_NE(probe.find("<Types>wsdp:Device</Types>"), std::string::npos);
    EXPECT_NE(probe.find("xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous\""),
              std::string::npos);
    std::vector<WsdServiceEntry> batch;
    ASSERT_TRUE(sink->TrySwap(batch));
    EXPECT_EQ(batch.size(), 3u);
    // Detach has dropped the provider's reference, so releasing the creation reference ends the
    // sink.
    EXPECT_EQ(sink->Release(), 0u);
}
