#pragma once
// One way the simulated devices talk: the UDP exchange, ONVIF discovery, HTTP with the ONVIF
// device service; the recorder control port and ZEPH are to come. The event loop polls every
// personality's descriptors and wakes each when its next timed work falls due.

#include <optional>
#include <vector>

#include "sim/core/outgoing_datagram.h"

class Personality {
public:
    virtual ~Personality() = default;

    virtual const char* Name() const = 0;
    // Descriptors to watch for reading.
    virtual std::vector<int> Descriptors() const = 0;
    virtual void OnReadable(int descriptor, SimClock::time_point now) = 0;
    // When timed work is next due; nothing when none is waiting.
    virtual std::optional<SimClock::time_point> NextDue() const = 0;
    virtual void OnDue(SimClock::time_point now) = 0;
};
