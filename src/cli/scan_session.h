#pragma once
// tavrin-cli's scan: the core's scan run (discovery/scan_run.h) driven as the window drives
// it, its records taken into one device store every 300 ms, until the scan's own end rule says
// it has ended (no engine runs, and the WS-Discovery search has been quiet for its time).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discovery/scan_settings.h"
#include "discovery/store/device_record.h"
#include "discovery/store/device_store.h"

// One device of the scan's store, which the result keeps.
struct ScannedDevice {
    const DeviceRecord& record;
    const DeviceEntryInfo& info;  // where it was heard, and a conflicting claim
};

struct ScanResult {
    // The merged devices; devices refers to them, sorted by address. A flooded store holds
    // tens of thousands, so they are not copied.
    std::unique_ptr<DeviceStore> store;
    std::vector<ScannedDevice> devices;
    size_t records = 0;     // as the engines delivered them
    size_t udpRecords = 0;  // of them, from each path
    size_t onvifRecords = 0;
    size_t wsdRecords = 0;
    uint64_t kernelDrops = 0;   // replies the system dropped for want of receive buffer
    uint64_t queueDrops = 0;    // replies the engines' full queues dropped
    size_t pendingDropped = 0;  // records the full pending queue refused
    size_t notRowAddress = 0;   // records claiming this computer's address or one no device has
    size_t storeRefused = 0;    // new devices beyond the store's cap
    int64_t elapsedMs = 0;      // the whole scan
    int64_t deliveryMs = 0;     // from the first record delivered to the last
};

// interrupted: set from outside (Ctrl-C) to end the scan early, keeping what was found.
ScanResult RunScanSession(const ScanSettings& settings, const std::vector<std::string>& interfaces,
                          const std::atomic<bool>& interrupted);
