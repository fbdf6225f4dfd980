#pragma once
// Where a record came from: the address the reply was sent from, and the local address and
// interface it was heard on. The record itself keeps only what the device said of itself;
// this is what the network said, kept beside it in the store.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/datagram_network.h"

struct HeardOn {
    Ipv4 localAddress{};
    std::string interfaceName;  // empty when unknown

    bool operator==(const HeardOn&) const = default;
};

struct RecordOrigin {
    std::optional<Ipv4> sender;      // the reply's source address; none for records not from a reply
    std::optional<HeardOn> heardOn;  // none when the path does not tell
    bool idConflict = false;         // ONVIF: another device answered with the same discovery id
    // A dual-stack device's IPv6 address, beside the IPv4 address its record holds.
    std::optional<std::array<uint8_t, 16>> ipv6Address = std::nullopt;
};
