/*
 * Builds the receive log's JSON objects for the UDP personality. There is one per received
 * datagram, with its endpoints, local port, interface, size, kind and hex payload. There is one
 * per set command, holding only the fields the command carried, and the set outcome can be added
 * to that entry. Ordered JSON keeps the keys in the order they are written here.
 */
#include "sim/udp/receive_entries.h"

#include <nlohmann/json.hpp>

#include "sim/core/receive_log.h"
#include "sim/core/sim_text.h"

namespace {

// Writes key only when the optional holds a value, passing it through convert. Absent fields are
// left out of the entry rather than written as null.
template <typename T, typename Convert>
void Put(nlohmann::ordered_json& j, const char* key, const std::optional<T>& value, Convert convert)
{
    if (value)
        j[key] = convert(*value);
}

std::string Dotted(const Ipv4Bytes& a)
{
    return Ipv4ToDotted(a.data());
}

}  // namespace

nlohmann::ordered_json DatagramEntry(const ReceivedDatagram& datagram, const uint8_t* bytes, uint16_t localPort,
                                     const std::string& interfaceName, DatagramKind kind)
{
    nlohmann::ordered_json j;
    j["timeMs"] = WallClockMillis();
    j["personality"] = "udp";
    j["source"] = EndpointText(datagram.source);
    j["destination"] = Dotted(datagram.destination);
    j["port"] = localPort;
    j["interface"] = interfaceName;
    j["size"] = datagram.size;
    j["kind"] = DatagramKindText(kind);
    j["payload"] = BytesToHex(bytes, datagram.size);
    return j;
}

nlohmann::ordered_json SetCommandEntry(const SetCommand& c)
{
    // Identity conversion, so strings and port numbers go into the JSON as they are.
    const auto same = [](const auto& v) { return v; };
    nlohmann::ordered_json j;
    j["mac"] = MacToText(c.targetMac);
    Put(j, "newMac", c.newMac, MacToText);
    Put(j, "authUser", c.authUser, same);
    Put(j, "authPassword", c.authPassword, same);
    Put(j, "name", c.name, same);
    Put(j, "nameEncoding", c.nameEncoding, NameEncodingText);
    Put(j, "ipv4Address", c.ipv4Address, Dotted);
    Put(j, "subnetMask", c.subnetMask, Dotted);
    Put(j, "gateway", c.gateway, Dotted);
    Put(j, "httpPort", c.httpPort, same);
    Put(j, "udpToolPort", c.udpToolPort, same);
    // Undecodable port values are listed as hex only when there were any.
    if (!c.badPorts.empty())
        j["badPorts"] = c.badPorts;
    Put(j, "pppoeAccount", c.pppoeAccount, same);
    Put(j, "pppoePassword", c.pppoePassword, same);
    Put(j, "modelCode", c.modelCode, same);
    // The network mode is four raw bytes, logged as hex.
    Put(j, "networkMode", c.networkMode, [](const auto& m) { return BytesToHex(m.data(), m.size()); });
    if (!c.otherTags.empty())
        j["otherTags"] = c.otherTags;
    return j;
}

void AddSetResult(nlohmann::ordered_json& entry, const SetResult& result, const MacAddress* deviceMacBefore)
{
    entry["result"] = SetOutcomeText(result.outcome);
    // The device MAC is written only when the caller passes one; with nullptr the entry carries
    // just the result.
    if (deviceMacBefore != nullptr)
        entry["device"] = MacToText(*deviceMacBefore);
}
