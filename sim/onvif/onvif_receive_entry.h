#pragma once
// The receive log's entry for a datagram that reached the WS-Discovery port (sim/README.md).

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/udp_socket.h"
#include "sim/onvif/onvif_probe_reader.h"

// probe is null for a datagram that is not a Probe (kind "other").
nlohmann::ordered_json OnvifDatagramEntry(const ReceivedDatagram& datagram, const uint8_t* bytes, uint16_t localPort,
                                          const std::string& interfaceName, const ProbeRequest* probe);
