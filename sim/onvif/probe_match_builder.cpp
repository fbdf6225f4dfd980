/*
 * Builds a device's ProbeMatches SOAP envelope as text. AnswerContent turns a device's
 * OnvifProfile, address, name and MAC into a ProbeMatchContent, filling defaults and applying the
 * profile's malformation. BuildProbeMatches then writes the envelope through Header and Match,
 * using the probe dialect's namespaces. RandomUuidUrn formats two random 64-bit values as a
 * MessageID.
 */
#include "sim/onvif/probe_match_builder.h"

#include <cstdio>

#include "sim/core/sim_text.h"

namespace {

// One dialect's texts: addressing and discovery are declared as wsa and d, and to serves as both
// the To and the ReplyTo address.
struct DialectNames {
    const char* addressing;
    const char* discovery;
    const char* to;
};

constexpr DialectNames kDialect200504 = {"http://schemas.xmlsoap.org/ws/2004/08/addressing",
                                         "http://schemas.xmlsoap.org/ws/2005/04/discovery",
                                         "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"};
constexpr DialectNames kDialect200901 = {"http://www.w3.org/2005/08/addressing",
                                         "http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01",
                                         "http://www.w3.org/2005/08/addressing/anonymous"};

// BuildProbeMatches declares these prefixes in the envelope.
constexpr const char* kDeviceTypes = "dn:NetworkVideoTransmitter tds:Device";
const std::vector<std::string> kUsualScopes = {
    "onvif://www.onvif.org/type/video_encoder", "onvif://www.onvif.org/Profile/Streaming",
    "onvif://www.onvif.org/hardware/IPC", "onvif://www.onvif.org/location/country/lab"};

// Escapes only '&', '<' and '>', which is enough for element text: "a<b" becomes "a&lt;b".
std::string Escape(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string text;
    // Items are joined with single spaces and each is escaped: {"a&b", "c"} gives "a&amp;b c".
    for (const std::string& item : items)
        text += (text.empty() ? "" : " ") + Escape(item);
    return text;
}

std::string Header(const ProbeMatchContent& c, const DialectNames& names)
{
    // gSOAP's order: MessageID, RelatesTo, ReplyTo, To, Action.
    const std::string replyTo = c.replyTo ? std::string("<wsa:ReplyTo SOAP-ENV:mustUnderstand=\"true\"><wsa:Address>") +
                                                names.to + "</wsa:Address></wsa:ReplyTo>"
                                          : std::string();
    // The dialect's texts go in unescaped; only the message IDs, which come from the probe or the
    // caller, are escaped.
    return "<SOAP-ENV:Header><wsa:MessageID>" + Escape(c.messageId) + "</wsa:MessageID><wsa:RelatesTo>" +
           Escape(c.relatesTo) + "</wsa:RelatesTo>" + replyTo + "<wsa:To>" + names.to + "</wsa:To><wsa:Action>" +
           names.discovery + "/ProbeMatches</wsa:Action><d:AppSequence InstanceId=\"1\" MessageNumber=\"" +
           std::to_string(c.messageNumber) + "\"/></SOAP-ENV:Header>";
}

std::string Match(const ProbeMatchContent& c)
{
    std::string match = "<d:ProbeMatch><wsa:EndpointReference><wsa:Address>" + Escape(c.endpointAddress) +
                        "</wsa:Address></wsa:EndpointReference><d:Types>" + kDeviceTypes + "</d:Types><d:Scopes>" +
                        Joined(c.scopes) + "</d:Scopes>";
    // nullopt drops the XAddrs element; an empty list still writes <d:XAddrs></d:XAddrs>.
    if (c.xaddrs)
        match += "<d:XAddrs>" + Joined(*c.xaddrs) + "</d:XAddrs>";
    return match + "<d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch>";
}

std::string DefaultXAddr(const DeviceAnswerInput& device)
{
    const std::string port = device.httpPort == 80 ? "" : ":" + std::to_string(device.httpPort);
    return "http://" + device.deviceAddress + port + "/onvif/device_service";
}

// Devices of one lab namespace share its MAC, so the address is part of the identity too:
// the scanner merges matches with equal endpoint addresses into one device.
std::string DefaultEndpoint(const DeviceAnswerInput& device)
{
    // A deviceAddress that is not dotted IPv4 falls back to a default-constructed Ipv4Bytes. The
    // four bytes in hex start the UUID and the MAC hex ends it.
    const Ipv4Bytes address = Ipv4FromDotted(device.deviceAddress).value_or(Ipv4Bytes{});
    return "urn:uuid:" + BytesToHex(address.data(), address.size()) + "-5a17-4000-8000-" + device.macHex;
}

}  // namespace

std::string BuildProbeMatches(const ProbeMatchContent& c)
{
    const DialectNames& names = c.dialect == WsdDialect::V200504 ? kDialect200504 : kDialect200901;
    std::string text = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                       "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:wsa=\"" +
                       names.addressing + "\" xmlns:d=\"" + names.discovery +
                       "\" xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" "
                       "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\">" +
                       Header(c, names) + "<SOAP-ENV:Body><d:ProbeMatches>";
    // EmptyMatches keeps the ProbeMatches element but leaves out its only child.
    if (!c.emptyMatches)
        text += Match(c);
    return text + "</d:ProbeMatches></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

ProbeMatchContent AnswerContent(const DeviceAnswerInput& device, WsdDialect dialect, const std::string& probeMessageId,
                                const std::string& freshMessageId)
{
    const OnvifProfile& p = device.profile;
    ProbeMatchContent c;
    c.dialect = dialect;
    c.relatesTo = probeMessageId;
    // RelatesTo always carries the probe's MessageID; EchoMessageId reuses it as the answer's
    // MessageID too.
    c.messageId = p.malformed == OnvifMalformation::EchoMessageId ? probeMessageId : freshMessageId;
    c.endpointAddress = p.endpointAddress.empty() ? DefaultEndpoint(device) : p.endpointAddress;
    // Only an unset scopes list gets kUsualScopes; a set but empty list leaves just the name scope
    // added next, which every answer carries.
    c.scopes = p.scopes.value_or(kUsualScopes);
    c.scopes.push_back(NameScope(p.scopeName.value_or(device.deviceName), p.scopeNameEncoding));
    // The profile's XAddrs come first, then the default built from the device address; a device
    // with no address gets an empty XAddrs element.
    if (!p.xaddrs.empty())
        c.xaddrs = p.xaddrs;
    else if (!device.deviceAddress.empty())
        c.xaddrs = std::vector<std::string>{DefaultXAddr(device)};
    else
        c.xaddrs = std::vector<std::string>{};
    // Malformations are applied after the defaults, so they override configured XAddrs as well.
    if (p.malformed == OnvifMalformation::NoXAddrs)
        c.xaddrs.reset();
    else if (p.malformed == OnvifMalformation::EmptyXAddrs)
        c.xaddrs = std::vector<std::string>{};
    c.emptyMatches = p.malformed == OnvifMalformation::EmptyMatches;
    c.replyTo = p.replyToHeader;
    // messageNumber stays at its default of 1 here.
    return c;
}

std::string RandomUuidUrn(uint64_t high, uint64_t low)
{
    char text[64];
    // The third and fourth groups start with the fixed digits 4 and 8, the UUID version and
    // variant, so bits 12 to 15 of high and the top four bits of low go unused; the 45 characters
    // fit the buffer.
    std::snprintf(text, sizeof text, "urn:uuid:%08x-%04x-4%03x-8%03x-%012llx", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFF),
                  static_cast<unsigned>(low >> 48) & 0xFFF, static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return text;
}
