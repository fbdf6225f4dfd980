#pragma once
// Reads an incoming WS-Discovery datagram far enough to answer it: whether it is a Probe, in
// which dialect, its MessageID and the types it asks for. Plain text searches, as devices
// do; no I/O, input bounded.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/onvif/onvif_discovery_profile.h"

// Longer datagrams are read only this far.
constexpr size_t kMaxProbeTextBytes = 16384;
// A longer MessageID is cut, so that an echo stays bounded.
constexpr size_t kMaxMessageIdBytes = 256;

struct ProbeType {
    std::string nsUrl;  // empty when the prefix is not declared
    std::string localName;
};

struct ProbeRequest {
    WsdDialect dialect = WsdDialect::V200504;
    std::string messageId;
    std::string typesText;         // as sent
    std::vector<ProbeType> types;  // empty: every device is asked
};

// Nothing for a datagram that is not a Probe of either dialect.
std::optional<ProbeRequest> ReadProbe(const uint8_t* data, size_t size);

// True when a probe for types concerns an ONVIF device (no types, or a type in the ONVIF
// device or network namespaces); false for a search by another type.
bool AsksForOnvif(const std::vector<ProbeType>& types);
// True when one of the types is called "Device" whatever its namespace.
bool AsksForDevice(const std::vector<ProbeType>& types);
