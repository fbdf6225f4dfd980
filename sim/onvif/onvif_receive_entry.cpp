/*
 * Builds the receive log's JSON entry for a datagram on the WS-Discovery port; ordered_json keeps
 * the keys in the order they are set.
 */
#include "sim/onvif/onvif_receive_entry.h"

#include <nlohmann/json.hpp>

#include "sim/core/receive_log.h"
#include "sim/core/sim_text.h"

nlohmann::ordered_json OnvifDatagramEntry(const ReceivedDatagram& datagram, const uint8_t* bytes, uint16_t localPort,
                                          const std::string& interfaceName, const ProbeRequest* probe)
{
    nlohmann::ordered_json j;
    j["timeMs"] = WallClockMillis();
    j["personality"] = "onvif";
    j["source"] = EndpointText(datagram.source);
    j["destination"] = Ipv4ToDotted(datagram.destination.data());
    j["port"] = localPort;
    j["interface"] = interfaceName;
    j["size"] = datagram.size;
    j["kind"] = probe ? "probe" : "other";
    // Only probes get the dialect, the MessageID and the Types text as sent.
    if (probe) {
        j["dialect"] = WsdDialectText(probe->dialect);
        j["messageId"] = probe->messageId;
        j["types"] = probe->typesText;
    }
    // bytes must hold at least datagram.size bytes.
    j["payload"] = BytesToHex(bytes, datagram.size);
    return j;
}
