#pragma once
// What the UDP personalities send and when: the SQ610 exchange, WS-Discovery and the recorder
// search all queue datagrams of this shape on the one loop clock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/core/device_profile.h"

using SimClock = std::chrono::steady_clock;

struct Endpoint {
    Ipv4Bytes address{};
    uint16_t port = 0;
    auto operator<=>(const Endpoint&) const = default;
};

struct OutgoingDatagram {
    SimClock::time_point due;
    Endpoint destination;
    std::optional<Ipv4Bytes> source;  // the first device's own address
    int interfaceIndex = 0;
    std::vector<uint8_t> bytes;
    size_t records = 0;
    bool junk = false;
};
