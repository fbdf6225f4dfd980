#pragma once
// The main window's scan control without the window: the scan flags from the stored device
// type and back, the flags each scan start sets, the busy cursor frames and the device-type
// page's choices. When a scan ends is the scan run's to say (discovery/scan_run.h).

#include <cstdint>

#include "discovery/scan_settings.h"

// ScanDevicesType bits 0x1, 0x2, 0x4, 0x10 give scan flags 0x1, 0x2, 0x10000, 0x1000; 0x2000
// is always set.
uint32_t ScanFlagsFromDeviceType(int deviceType);
// The value stored back: 0x1 and 0x2 as they are, 0x10000 as 4, 0x1000 as 16.
int DeviceTypeFromScanFlags(uint32_t scanFlags);

// The settings the window starts with: speed, advanced options and device type as stored.
ScanSettings InitialScanSettings(int scanSpeed, uint32_t advancedOptions, int deviceType);

// Production-line mode: advanced option 0x200, or the stored Production Line value 1.
bool ProductionLineMode(uint32_t advancedOptions, uint32_t productionLineSetting);

// What every scan start does to the flags: 0x8000 follows Save Log, 0x4 copies 0x2, 0x10 is
// cleared, 0x8, 0x20 and 0x40 are set.
void PrepareScanStartFlags(ScanSettings& settings, bool saveLog);

// The nine-frame busy cursor: one frame back every second, 8 after 0.
class BusyCursorFrames {
public:
    static constexpr int kFrameCount = 9;
    void Start(int64_t nowMs);
    // The frame to show now (0 to 8).
    int Advance(int64_t nowMs);
    int frame() const { return m_frame; }

private:
    int64_t m_tickMs = 0;
    int m_frame = kFrameCount - 1;
};

// The device-type page's boxes.
struct ScanTypeChoices {
    bool udp = false;
    bool udpDeep = false;
    bool onvif = false;
    bool onvifDeep = false;
    int32_t speed = 1;  // 0 High, 1 Med, 2 Low
    bool dontShowAgain = false;
};

// The page's state on opening: a stored speed above 2 shows as Med.
ScanTypeChoices TypePageChoicesFrom(const ScanSettings& settings, bool dontShowAgain);

// Takes the page's choices into settings; true when the settings block changed, in which case
// the list is cleared before the scan.
bool ApplyTypePageChoices(ScanSettings& settings, const ScanTypeChoices& choices);
