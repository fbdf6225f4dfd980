/*
 * Tests how a received ProbeMatch datagram becomes a ProbeMatchInfo, and how OnvifDeviceMap files
 * repeated matches. Match builds an envelope in which only the endpoint address, scopes and XAddrs
 * vary, and Parse hands it over as bytes, as a socket would. The parser tests pin the rules for
 * endpoint id, device key, addresses, scope names and tag search case by case. The map tests pin
 * merging, the splitting of devices that share one id, and the size cap.
 */
#include <gtest/gtest.h>

#include "discovery/onvif/onvif_device_map.h"
#include "discovery/onvif/probe_match_parser.h"

namespace {

std::string Match(const std::string& address, const std::string& scopes, const std::string& xaddrs)
{
    return "<?xml version=\"1.0\"?><e:Envelope><e:Header><wsa:MessageID>uuid:1</wsa:MessageID></e:Header>"
           "<e:Body><d:ProbeMatches><d:ProbeMatch><wsa:EndpointReference><wsa:Address>" +
           address + "</wsa:Address></wsa:EndpointReference><d:Types>dn:NetworkVideoTransmitter</d:Types><d:Scopes>" +
           scopes + "</d:Scopes><d:XAddrs>" + xaddrs + "</d:XAddrs></d:ProbeMatch></d:ProbeMatches></e:Body>";
}

std::optional<ProbeMatchInfo> Parse(const std::string& text)
{
    return ParseProbeMatch(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

TEST(ProbeMatchParser, ShortIdentifierGoesByFirstAddress)
{
    // The id is the text after the last colon of the endpoint address. A short id like 1234 yields
    // the key host:port of the first address, with the port defaulting to 80. The item's leading
    // space and trailing CRLF are trimmed.
    const auto match = Parse(
        Match("urn:uuid:1234", "onvif://www.onvif.org/name/Gate", " http://192.168.1.30/onvif/device_service\r\n"));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->endpointId, "1234");
    ASSERT_EQ(match->addresses.size(), 1u);
    EXPECT_EQ(match->addresses[0].host, "192.168.1.30");
    EXPECT_EQ(OnvifDeviceKey(*match), "192.168.1.30:80");
}

// gSOAP-based stacks put a ReplyTo with the anonymous address in the header, before the
// match: two such devices are two devices.
TEST(ProbeMatchParser, TheEndpointComesFromTheMatchNotFromAReplyToHeader)
{
    const std::string replyTo = "<wsa:ReplyTo SOAP-ENV:mustUnderstand=\"true\"><wsa:Address>"
                                "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"
                                "</wsa:Address></wsa:ReplyTo>";
    std::vector<std::string> keys;
    for (const char* id : {"0a7a1000-0001-4000-8000-000000000001", "0a7a1000-0002-4000-8000-000000000002"}) {
        std::string text = Match(std::string("urn:uuid:") + id, "", "http://10.77.0.5/onvif/device_service");
        // The ReplyTo, with its own wsa:Address, goes ahead of the match, so a search for the
        // first Address would find the anonymous address instead.
        text.insert(text.find("</e:Header>"), replyTo);
        EXPECT_EQ(EndpointReferenceAddress(text), std::string("urn:uuid:") + id);
        const auto match = Parse(text);
        ASSERT_TRUE(match);
        keys.push_back(OnvifDeviceKey(*match));
    }
    // The long id is the key as is, so the two devices get different keys.
    EXPECT_EQ(keys[0], "0a7a1000-0001-4000-8000-000000000001");
    EXPECT_NE(keys[0], keys[1]);
}

TEST(ProbeMatchParser, LongIdentifierIsTheKey)
{
    const auto match =
        Parse(Match("urn:uuid:0a7a1000-0001-4000-8000-000000000001", "", "http://10.77.0.5:8080/onvif/device_service"));
    ASSERT_TRUE(match);
    EXPECT_EQ(OnvifDeviceKey(*match), "0a7a1000-0001-4000-8000-000000000001");
}

TEST(ProbeMatchParser, Addresses)
{
    struct Case {
        const char* item;
        const char* host;
        uint16_t port;
    };
    // Brackets keep an IPv6 host whole. A missing port defaults to 80 for http and 443 for https,
    // and for these http items a non-numeric port or one above 65535 also gives 80.
    const Case cases[] = {
        {"http://[fe80::1]:8080/onvif/device_service", "[fe80::1]", 8080},
        {"http://[fe80::1]/onvif/device_service", "[fe80::1]", 80},
        {"https://10.0.0.2/onvif/device_service", "10.0.0.2", 443},
        {"https://10.0.0.2:8443/onvif", "10.0.0.2", 8443},
        {"http://10.0.0.3:abc/onvif", "10.0.0.3", 80},
        {"http://10.0.0.3:99999/onvif", "10.0.0.3", 80},
        {"http://[fe80::1:8080/onvif", "[fe80", 80},  // unclosed bracket: no port is read
        {"http10.0.0.4:81/x", "http10.0.0.4", 81},    // no scheme separator: the whole item
    };
    for (const Case& c : cases) {
        const auto address = ParseXAddrItem(c.item);
        ASSERT_TRUE(address) << c.item;
        EXPECT_EQ(address->host, c.host) << c.item;
        EXPECT_EQ(address->port, c.port) << c.item;
    }
    // Only http and https items are taken; other schemes give no address.
    EXPECT_FALSE(ParseXAddrItem("rtsp://10.0.0.5/stream"));
}

TEST(ProbeMatchParser, ScopeNames)
{
    struct Case {
        const char* scopes;
        std::string name;
    };
    // The first name scope wins, '+' and percent escapes decode, and scopes with no name scope
    // give an empty name.
    const Case cases[] = {
        {"onvif://www.onvif.org/name/Lobby%20Cam", "Lobby Cam"},
        {"onvif://www.onvif.org/name/Lobby+Cam", "Lobby Cam"},
        {"onvif://www.onvif.org/type/x onvif://www.onvif.org/name/Gate onvif://www.onvif.org/name/Other", "Gate"},
        {"onvif://www.onvif.org/name/A%4Gb", std::string("A\x04") + "b"},  // read as strtoul reads "4G"
        {"onvif://www.onvif.org/name/Cam%zz-tail", "Cam%"},                // no number: the rest is dropped
        {"onvif://www.onvif.org/name/Cam%4", "Cam%4"},                     // too short to be an escape
        {"onvif://www.onvif.org/name/%e4%b8%ad", "\xe4\xb8\xad"},
        {"onvif://www.onvif.org/location/x", ""},
        // Raw spaces, as some devices send them: the name runs to the next scope.
        {"onvif://www.onvif.org/name/Lobby Cam 2 onvif://www.onvif.org/type/x", "Lobby Cam 2"},
        {"onvif://www.onvif.org/type/x\tonvif://www.onvif.org/name/Gate  A ", "Gate  A"},
        {"onvif://www.onvif.org/name/Gate 2: east http://x/", "Gate 2: east"},
    };
    for (const Case& c : cases) {
        const auto match = Parse(Match("urn:uuid:1", c.scopes, "http://10.0.0.1/onvif"));
        ASSERT_TRUE(match) << c.scopes;
        EXPECT_EQ(match->name, c.name) << c.scopes;
    }
}

TEST(ProbeMatchParser, TagValuesByPlainSearch)
{
    // Tags are found by local name under any prefix. A self-closing tag gives an empty value,
    // attributes are skipped, tab, CR and LF are trimmed with spaces, a missing close tag takes
    // the rest of the text, and a missing tag gives an empty value.
    EXPECT_EQ(ProbeTagValue("<a:Address/><b>x</b>", "Address"), "");
    EXPECT_EQ(ProbeTagValue("<Address attr=\"1\">\t v \r\n</Address>", "Address"), "v");
    EXPECT_EQ(ProbeTagValue("<XAddrs>http://a", "XAddrs"), "http://a");
    EXPECT_EQ(ProbeTagValue("no such tag", "XAddrs"), "");
}

TEST(ProbeMatchParser, AnonymousOrMissingAddressGivesNoIdentifier)
{
    // The WS-Addressing anonymous address counts as no endpoint, leaving the id empty.
    auto match =
        Parse(Match("http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous", "", "http://10.0.0.1/onvif"));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->endpointId, "");
    match = Parse(Match("urn:", "", "http://10.0.0.1/onvif"));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->endpointId, "urn:");  // a final ':' keeps the whole value
}

TEST(ProbeMatchParser, DatagramsWithoutHttpAddressAreIgnored)
{
    // Empty XAddrs, only non-http items, or no envelope at all each give no match.
    EXPECT_FALSE(Parse(Match("urn:uuid:1", "", "")));
    EXPECT_FALSE(Parse(Match("urn:uuid:1", "", "rtsp://10.0.0.1/onvif")));
    EXPECT_FALSE(Parse("garbage"));
}

TEST(ProbeMatchParser, ZeroBytesAreRemoved)
{
    std::string text = Match("urn:uuid:1", "", "http://10.0.0.1:81/onvif");
    // One zero byte lands inside the opening XAddrs tag name and one before the host. Both
    // searches still succeed, so zero bytes are stripped before parsing.
    text.insert(text.find("XAddrs>") + 3, 1, '\0');
    text.insert(text.find("10.0.0.1"), 1, '\0');
    const auto match = Parse(text);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->addresses[0].host, "10.0.0.1");
    EXPECT_EQ(match->addresses[0].port, 81);
}

TEST(ProbeMatchParser, AddressesPerMatchAreBounded)
{
    std::string xaddrs;
    for (int i = 0; i < 100; ++i)
        xaddrs += "http://10.0.0." + std::to_string(i) + "/onvif ";
    // There are 100 valid items, yet the address count stops at kProbeMatchMaxAddresses.
    const auto match = Parse(Match("urn:uuid:1", "", xaddrs));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->addresses.size(), kProbeMatchMaxAddresses);
}

TEST(OnvifDeviceMap, MergesRepeatedMatches)
{
    OnvifDeviceMap map;
    ProbeMatchInfo first{"0a7a1000-0001-4000-8000-000000000001", "Gate", {{"10.0.0.2", 80}, {"[fe80::1]", 80}}};
    ProbeMatchInfo again{first.endpointId, "", {{"10.0.0.2", 8080}, {"10.0.0.1", 81}}};
    map.Add(first);
    map.Add(again);
    const auto entries = map.Snapshot();
    ASSERT_EQ(entries.size(), 1u);
    const OnvifDeviceEntry& entry = entries[0].second;
    EXPECT_EQ(entry.name, "Gate");              // an empty name keeps the one known
    EXPECT_EQ(entry.hosts.at("10.0.0.2"), 80);  // a known host keeps its first port
    EXPECT_EQ(entry.hosts.at("10.0.0.1"), 81);
    EXPECT_EQ(entry.hosts.begin()->first, "10.0.0.1");  // hosts in text order
}

// Cloned firmware ships one UUID: a match with a known id but none of its entry's addresses is
// another device, listed on its own and marked with its twin; the same device answering again
// (any shared address) is merged as before.
TEST(OnvifDeviceMap, TwoDevicesWithOneIdAreTwoMarkedEntries)
{
    const std::string id = "0a7a1000-0001-4000-8000-000000000001";
    OnvifDeviceMap map;
    map.Add({id, "A", {{"10.0.0.2", 80}}});
    map.Add({id, "B", {{"10.0.0.3", 80}}});
    map.Add({id, "", {{"10.0.0.3", 80}, {"[fe80::3]", 80}}});  // B again, with one address more
    map.Add({id, "A2", {{"10.0.0.2", 80}}});                   // A again
    const auto entries = map.Snapshot();
    ASSERT_EQ(entries.size(), 2u);
    const OnvifDeviceEntry& a = entries[0].second;
    const OnvifDeviceEntry& b = entries[1].second;
    EXPECT_EQ(a.name, "A2");
    EXPECT_EQ(a.hosts.size(), 1u);
    EXPECT_EQ(b.name, "B");
    EXPECT_EQ(b.hosts.size(), 2u);
    EXPECT_EQ(b.endpointId, id);
    EXPECT_TRUE(a.idShared);
    EXPECT_TRUE(b.idShared);

    OnvifDeviceMap single;
    single.Add({id, "A", {{"10.0.0.2", 80}}});
    // The same id with a shared address is the same device: one entry, no mark.
    single.Add({id, "A", {{"10.0.0.2", 80}, {"10.0.0.9", 80}}});
    ASSERT_EQ(single.size(), 1u);
    EXPECT_FALSE(single.Snapshot()[0].second.idShared);
}

TEST(OnvifDeviceMap, EntriesAreBounded)
{
    OnvifDeviceMap map;
    for (size_t i = 0; i < kOnvifDeviceMapMaxEntries + 10; ++i)
        map.Add({"", "", {{"10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), 80}}});
    EXPECT_EQ(map.size(), kOnvifDeviceMapMaxEntries);
}
