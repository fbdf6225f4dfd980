#pragma once
// The one shape of the three discovery engines (sq610/udp_discovery_engine.h,
// onvif/onvif_discovery_engine.h, wsd/wsd_discovery_engine.h) and their one way to stop.
//
// An engine is started with the scan's settings, a sink for what it finds and its owner's
// stop token. It stops when that token's stop is requested or when RequestStop is called
// (both request the same stop), or ends by itself. Its threads are never killed: they
// share the engine's state through a shared pointer, and an engine destroyed while one is
// still busy leaves it to end on its own, cut off from the sink.

#include <cstdint>
#include <functional>
#include <stop_token>

#include "discovery/scan_settings.h"
#include "discovery/store/device_record.h"
#include "discovery/store/record_origin.h"

// Called from the engine's threads with a record, its code (DISC_UDP_RECORD and the like) and
// where it came from as far as the path can tell, or with no record and a done code. Both
// are valid only during the call.
using DiscoverySink = std::function<void(const DeviceRecord* record, uint32_t code, const RecordOrigin& origin)>;

class DiscoveryEngine {
public:
    virtual ~DiscoveryEngine() = default;

    // Takes a copy of settings; the sink is called until the engine has ended or is gone.
    virtual void Start(const ScanSettings& settings, DiscoverySink sink, std::stop_token stop) = 0;
    // True while the engine may still deliver records.
    virtual bool IsRunning() const = 0;
    virtual void RequestStop() = 0;
    // Datagrams of this scan that the system dropped before the engine could take them.
    virtual uint64_t KernelDrops() const { return 0; }
    // Datagrams of this scan the engine itself dropped because its queue was full.
    virtual uint64_t QueueDrops() const { return 0; }
};
