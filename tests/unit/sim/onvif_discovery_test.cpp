/*
 * Tests ONVIF WS-Discovery from both ends. They read Probe messages in the 2005/04 and 2009/01
 * dialects and decide from a device profile which probes it answers. They build ProbeMatches that
 * the scanner's parser reads back, and they check the onvif block of the configuration.
 * BuildProbeText makes probes, AnswerContent turns a profile and probe data into match content,
 * and BuildProbeMatches renders that content as text. ParseAnswer thereby checks the builder
 * against ParseProbeMatch end to end. Malformation settings cover answers the parser must refuse
 * and answers that echo the probe's MessageID.
 */
#include <gtest/gtest.h>

#include <functional>

#include "discovery/onvif/onvif_probe_text.h"
#include "discovery/onvif/probe_match_parser.h"
#include "sim/core/sim_config.h"
#include "sim/onvif/onvif_discovery_personality.h"
#include "sim/onvif/probe_match_builder.h"

namespace {

// ReadProbe takes raw bytes, so this passes a string's data and size.
std::optional<ProbeRequest> Read(const std::string& text)
{
    return ReadProbe(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The shape of gSOAP's WS-Discovery 1.1 Probe: no Types, wsa5 addressing.
const std::string kProbe200901 =
    R"(<?xml version="1.0" encoding="UTF-8"?><SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope" )"
    R"(xmlns:wsa5="http://www.w3.org/2005/08/addressing" xmlns:wsdd="http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01">)"
    R"(<SOAP-ENV:Header><wsa5:MessageID>urn:uuid:0b1c</wsa5:MessageID>)"
    R"(<wsa5:To SOAP-ENV:mustUnderstand="true">urn:docs-oasis-open-org:ws-dd:ns:discovery:2009:01</wsa5:To>)"
    R"(<wsa5:Action SOAP-ENV:mustUnderstand="true">http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01/Probe</wsa5:Action>)"
    R"(</SOAP-ENV:Header><SOAP-ENV:Body><wsdd:Probe></wsdd:Probe></SOAP-ENV:Body></SOAP-ENV:Envelope>)";

TEST(OnvifProbeReader, ReadsBothDialectsAndTheTypesNamespace)
{
    // A Device type in the ONVIF device namespace counts as an ONVIF probe.
    const auto device =
        Read(BuildProbeText("tds", "http://www.onvif.org/ver10/device/wsdl", "uuid:4421369a-0001", "Device"));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->dialect, WsdDialect::V200504);
    EXPECT_EQ(device->messageId, "uuid:4421369a-0001");
    ASSERT_EQ(device->types.size(), 1u);
    EXPECT_EQ(device->types[0].nsUrl, "http://www.onvif.org/ver10/device/wsdl");
    EXPECT_EQ(device->types[0].localName, "Device");
    EXPECT_TRUE(AsksForOnvif(device->types));

    // A probe typed only with the anonymous-role namespace and Device is a device search, not an
    // ONVIF probe.
    const auto search = Read(
        BuildProbeText("wsdp", "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous", "uuid:x", "Device"));
    ASSERT_TRUE(search);
    EXPECT_FALSE(AsksForOnvif(search->types));
    EXPECT_TRUE(AsksForDevice(search->types));

    const auto deep = Read(kProbe200901);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->dialect, WsdDialect::V200901);
    EXPECT_EQ(deep->messageId, "urn:uuid:0b1c");
    // A probe without Types asks for any device, so it counts as asking for ONVIF.
    EXPECT_TRUE(deep->types.empty());
    EXPECT_TRUE(AsksForOnvif(deep->types));
}

TEST(OnvifProbeReader, IgnoresWhatIsNotAProbe)
{
    ProbeMatchContent match;
    match.xaddrs = std::vector<std::string>{"http://10.77.0.5/onvif/device_service"};
    // A ProbeMatches, a lone tag, empty input and binary bytes are all refused as probes.
    for (const std::string& text :
         {BuildProbeMatches(match), std::string("<Action>"), std::string(), std::string("SQ610\x01\x02", 7)})
        EXPECT_FALSE(Read(text)) << text;
    // A MessageID beyond the bound is cut, so that an echo of it stays bounded.
    const auto longId =
        Read(BuildProbeText("tds", "http://www.onvif.org/ver10/device/wsdl", std::string(5000, 'a'), "Device"));
    ASSERT_TRUE(longId);
    EXPECT_EQ(longId->messageId.size(), kMaxMessageIdBytes);
}

TEST(OnvifDiscovery, WhichProbesADeviceAnswers)
{
    const auto onvifProbe =
        *Read(BuildProbeText("dn", "http://www.onvif.org/ver10/network/wsdl", "uuid:1", "NetworkVideoTransmitter"));
    const auto search = *Read(
        BuildProbeText("wsdp", "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous", "uuid:2", "Device"));
    const auto deep = *Read(kProbe200901);
    struct Case {
        const char* what;
        std::function<void(OnvifProfile&)> setUp;
        bool onvif, search, deep;
    };
    // A 2009/01-only device answers neither 2005/04 probe. answerDeviceSearch set to false drops
    // only the device search, and a disabled profile answers nothing.
    const Case cases[] = {
        {"default", [](OnvifProfile&) {}, true, true, true},
        {"2005/04 only", [](OnvifProfile& p) { p.answers200901 = false; }, true, true, false},
        {"2009/01 only", [](OnvifProfile& p) { p.answers200504 = false; }, false, false, true},
        {"strict types", [](OnvifProfile& p) { p.answerDeviceSearch = false; }, true, false, true},
        {"disabled", [](OnvifProfile& p) { p.enabled = false; }, false, false, false},
    };
    for (const Case& c : cases) {
        DeviceProfile device;
        // Each case starts from a default OnvifProfile.
        device.onvif = OnvifProfile{};
        c.setUp(*device.onvif);
        EXPECT_EQ(DeviceAnswersProbe(device, onvifProbe), c.onvif) << c.what;
        EXPECT_EQ(DeviceAnswersProbe(device, search), c.search) << c.what;
        EXPECT_EQ(DeviceAnswersProbe(device, deep), c.deep) << c.what;
    }
    // A device without an onvif block answers no probe.
    EXPECT_FALSE(DeviceAnswersProbe(DeviceProfile{}, onvifProbe)) << "a device without an onvif block";
}

std::optional<ProbeMatchInfo> ParseAnswer(const OnvifProfile& profile, const std::string& deviceName = "Cam")
{
    const DeviceAnswerInput input{profile, deviceName, "10.77.0.5", 8080, "0a7a10000005"};
    const std::string text = BuildProbeMatches(AnswerContent(input, WsdDialect::V200504, "uuid:probe", "urn:uuid:own"));
    return ParseProbeMatch(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(ProbeMatchBuilder, TheScannerReadsNamesAddressesAndEndpoint)
{
    struct Case {
        std::string name;
        ScopeNameEncoding encoding;
        std::string decoded;
    };
    // Percent and Plus both decode back to a name with a space. Raw sends non-ASCII bytes as they
    // are, and Percent carries them too.
    const Case cases[] = {
        {"Lobby Cam", ScopeNameEncoding::Percent, "Lobby Cam"},
        {"Lobby Cam", ScopeNameEncoding::Plus, "Lobby Cam"},
        {"\xC2\xBC\xCF\xF1\xBB\xFA", ScopeNameEncoding::Raw, "\xC2\xBC\xCF\xF1\xBB\xFA"},  // GBK bytes
        {"\xC2\xBC\xCF\xF1 1", ScopeNameEncoding::Percent, "\xC2\xBC\xCF\xF1 1"},
    };
    for (const Case& c : cases) {
        OnvifProfile p;
        p.scopeName = c.name;
        p.scopeNameEncoding = c.encoding;
        const auto match = ParseAnswer(p);
        ASSERT_TRUE(match) << c.name;
        EXPECT_EQ(match->name, c.decoded) << c.name;
        ASSERT_EQ(match->addresses.size(), 1u);
        EXPECT_EQ(match->addresses[0].host, "10.77.0.5");
        EXPECT_EQ(match->addresses[0].port, 8080);
        // The endpoint id is a UUID that ends in the last input field, whatever the name and
        // encoding.
        EXPECT_EQ(match->endpointId, "0a4d0005-5a17-4000-8000-0a7a10000005");
    }
    EXPECT_EQ(NameScope("Lobby Cam", ScopeNameEncoding::Percent), "onvif://www.onvif.org/name/Lobby%20Cam");
    EXPECT_EQ(NameScope("Lobby Cam", ScopeNameEncoding::Plus), "onvif://www.onvif.org/name/Lobby+Cam");

    OnvifProfile several;
    // Set xaddrs replace the address built from host and port. An https address without a port
    // reads as 443, and a bracketed IPv6 host keeps its brackets.
    several.xaddrs = {"https://[fd77::5]/onvif/device_service", "http://[fe80::1]:8081/onvif/device_service",
                      "http://10.77.0.5:81/onvif/device_service"};
    const auto match = ParseAnswer(several, "Yard");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->name, "Yard");
    ASSERT_EQ(match->addresses.size(), 3u);
    EXPECT_EQ(match->addresses[0].host, "[fd77::5]");
    EXPECT_EQ(match->addresses[0].port, 443);
    EXPECT_EQ(match->addresses[1].port, 8081);
    EXPECT_EQ(match->addresses[2].port, 81);
}

TEST(ProbeMatchBuilder, MalformedAnswersAndDialects)
{
    // Each of these malformations yields an answer the parser refuses.
    for (const auto broken :
         {OnvifMalformation::EmptyMatches, OnvifMalformation::NoXAddrs, OnvifMalformation::EmptyXAddrs}) {
        OnvifProfile p;
        p.malformed = broken;
        EXPECT_FALSE(ParseAnswer(p)) << static_cast<int>(broken);
    }
    OnvifProfile echo;
    echo.malformed = OnvifMalformation::EchoMessageId;
    const DeviceAnswerInput input{echo, "Cam", "10.77.0.5", 80, "0a7a10000005"};
    const auto content = AnswerContent(input, WsdDialect::V200901, "urn:uuid:probe-1", "urn:uuid:own");
    // EchoMessageId puts the probe's MessageID into both MessageID and RelatesTo instead of the
    // device's own id.
    EXPECT_EQ(content.messageId, "urn:uuid:probe-1");
    EXPECT_EQ(content.relatesTo, "urn:uuid:probe-1");
    const std::string text = BuildProbeMatches(content);
    EXPECT_NE(text.find("<wsa:MessageID>urn:uuid:probe-1</wsa:MessageID><wsa:RelatesTo>urn:uuid:probe-1<"),
              std::string::npos);
    EXPECT_NE(text.find("http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01/ProbeMatches"), std::string::npos);
    // Without xaddrs the address is built from the host, and port 80 is left out of it.
    EXPECT_NE(text.find("<d:XAddrs>http://10.77.0.5/onvif/device_service</d:XAddrs>"), std::string::npos);
    // A 2005/04 answer carries nothing of the 2009/01 namespace.
    EXPECT_EQ(BuildProbeMatches(AnswerContent(input, WsdDialect::V200504, "a", "b")).find("2009/01"),
              std::string::npos);
}

// gSOAP-based stacks: an anonymous ReplyTo Address in the header, before the match's own
// EndpointReference, in both dialects.
TEST(ProbeMatchBuilder, ReplyToHeaderComesBeforeTheEndpointReference)
{
    OnvifProfile gsoap;
    gsoap.replyToHeader = true;
    const DeviceAnswerInput input{gsoap, "Cam", "10.77.0.5", 80, "0a7a10000005"};
    // Each dialect has its own anonymous address for ReplyTo.
    const std::pair<WsdDialect, const char*> dialects[] = {
        {WsdDialect::V200504, "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"},
        {WsdDialect::V200901, "http://www.w3.org/2005/08/addressing/anonymous"}};
    for (const auto& [dialect, anonymous] : dialects) {
        const std::string text = BuildProbeMatches(AnswerContent(input, dialect, "uuid:p", "urn:uuid:own"));
        const size_t replyTo = text.find(std::string("<wsa:ReplyTo SOAP-ENV:mustUnderstand=\"true\"><wsa:Address>") +
                                         anonymous + "</wsa:Address></wsa:ReplyTo>");
        const size_t endpoint =
            text.find("<wsa:EndpointReference><wsa:Address>urn:uuid:0a4d0005-5a17-4000-8000-0a7a10000005<");
        ASSERT_NE(replyTo, std::string::npos) << anonymous;
        ASSERT_NE(endpoint, std::string::npos);
        EXPECT_LT(replyTo, endpoint);
        EXPECT_LT(text.find("<wsa:Address>"), endpoint) << "the first Address tag is not the endpoint's";
    }
    // Without replyToHeader no ReplyTo is written.
    EXPECT_EQ(BuildProbeMatches(AnswerContent({OnvifProfile{}, "Cam", "10.77.0.5", 80, "0a7a10000005"},
                                              WsdDialect::V200504, "a", "b"))
                  .find("ReplyTo"),
              std::string::npos);
}

TEST(OnvifDiscoveryConfig, ReadsTheOnvifBlockAndRejectsMistakes)
{
    std::string error;
    // nameHex gives the scope name as the hex of its bytes, and "dialects" set to "2009/01" turns
    // off the 2005/04 answers. The second device has no onvif block.
    const auto config = ParseSimConfig(R"({"devices": [{"name": "Gate", "onvif": {
        "endpointAddress": "urn:uuid:11111111-2222-4333-8444-555555555555",
        "scopes": ["onvif://www.onvif.org/hardware/NVR"], "nameHex": "c2bccff1", "nameEncoding": "raw",
        "xaddrs": ["http://10.77.0.9/onvif/device_service"], "dialects": "2009/01",
        "answerDeviceSearch": false, "answerDelayMaxMs": 0, "malformed": "echoMessageId",
        "answerLossProbability": 0.3, "replyToHeader": true}},
        {"name": "Plain"}]})",
                                       error);
    ASSERT_TRUE(config) << error;
    const auto& p = config->devices[0].onvif;
    ASSERT_TRUE(p);
    EXPECT_EQ(p->scopeName, "\xC2\xBC\xCF\xF1");
    EXPECT_EQ(p->scopeNameEncoding, ScopeNameEncoding::Raw);
    EXPECT_FALSE(p->answers200504);
    EXPECT_TRUE(p->answers200901);
    EXPECT_FALSE(p->answerDeviceSearch);
    EXPECT_EQ(p->answerDelayMaxMs, 0u);
    EXPECT_EQ(p->malformed, OnvifMalformation::EchoMessageId);
    EXPECT_EQ(p->answerLossProbability, 0.3);
    EXPECT_TRUE(p->replyToHeader);
    EXPECT_FALSE(config->devices[1].onvif);
    // AnyOnvifDevice is false for a list that holds only such a device.
    EXPECT_FALSE(AnyOnvifDevice({config->devices[1]}));

    // Refused: the key "dialect" instead of "dialects", an unknown dialect, an unknown
    // malformation and a delay of 60001 ms. Also refused: a probability above 1, xaddrs as a
    // string instead of a list, and onvif given as an array.
    for (const char* bad : {R"({"onvif": {"dialect": "both"}})", R"({"onvif": {"dialects": "2006"}})",
                            R"({"onvif": {"malformed": "garbage"}})", R"({"onvif": {"answerDelayMaxMs": 60001}})",
                            R"({"onvif": {"answerLossProbability": 1.5}})", R"({"onvif": {"xaddrs": "http://x/"}})",
                            R"({"onvif": []})"}) {
        EXPECT_FALSE(ParseSimConfig(std::string(R"({"devices": [)") + bad + "]}", error)) << bad;
    }
}

}  // namespace
