#pragma once
// The receive log's entries for the UDP exchange (sim/README.md lists the keys).

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/udp_socket.h"
#include "sim/udp/set_command_reader.h"

nlohmann::ordered_json DatagramEntry(const ReceivedDatagram& datagram, const uint8_t* bytes, uint16_t localPort,
                                     const std::string& interfaceName, DatagramKind kind);

nlohmann::ordered_json SetCommandEntry(const SetCommand& command);

// Adds what became of a set command: the outcome and the MAC the device had before it.
void AddSetResult(nlohmann::ordered_json& entry, const SetResult& result, const MacAddress* deviceMacBefore);
