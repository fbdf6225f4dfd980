#pragma once
// The scan options every discovery engine copies at scan start, and the codes with which
// engines hand out what they find (discovery_engine.h).

#include <cstdint>

#include "discovery/store/device_record.h"

namespace ScanFlag {
constexpr uint32_t kUdp = 0x1;
constexpr uint32_t kOnvif = 0x2;
constexpr uint32_t kAlwaysSet = 0x8;
constexpr uint32_t kOnvifDeep = 0x1000;
constexpr uint32_t kArpLookup = 0x2000;
constexpr uint32_t kSaveLog = 0x8000;
constexpr uint32_t kUdpDeep = 0x10000;
}  // namespace ScanFlag

enum class ScanSpeed : int32_t { High = 0, Med = 1, Low = 2 };

struct ScanSettings {
    uint32_t scanFlags = 0;
    uint32_t advancedOptions = 0;
    int32_t scanSpeed = 0;
};

// Codes of the discovery sink.
constexpr uint32_t DISC_UDP_RECORD = 0x600;
constexpr uint32_t DISC_UDP_DONE = 0x603;
constexpr uint32_t DISC_ONVIF_RECORD = 0x610;
constexpr uint32_t DISC_ONVIF_DONE = 0x613;
constexpr uint32_t DISC_WSD_RECORD = 3;
