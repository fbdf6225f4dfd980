/*
 * Translates between the stored device-type bits and the scan flag word, builds the window's
 * starting settings and applies the fixed flag changes each scan start makes. The device-type page
 * is filled from the settings by TypePageChoicesFrom and written back by ApplyTypePageChoices,
 * whose result tells the caller whether the settings block changed. BusyCursorFrames keeps a frame
 * index and the millisecond time of its last step; Start should run before Advance so the first
 * step is timed from the scan start.
 */
#include "features/scan_control.h"

namespace {

// Bits of the stored ScanDevicesType value.
namespace DeviceTypeBit {
constexpr int kUdp = 0x1;
constexpr int kOnvif = 0x2;
constexpr int kUdpDeep = 0x4;
constexpr int kOnvifDeep = 0x10;
}  // namespace DeviceTypeBit

// Advanced-option bit that ProductionLineMode accepts as one of its two sources.
constexpr uint32_t kProductionLineOption = 0x200;
constexpr uint32_t kOnvifCopyFlag = 0x4;
constexpr uint32_t kClearedAtStart = 0x10;
constexpr uint32_t kSetAtStart = 0x8 | 0x20 | 0x40;
// The four flags the device-type page owns; ApplyTypePageChoices clears exactly these and leaves
// every other bit, such as kArpLookup or kSaveLog, as it was.
constexpr uint32_t kTypePageFlags = ScanFlag::kUdp | ScanFlag::kOnvif | ScanFlag::kOnvifDeep | ScanFlag::kUdpDeep;

constexpr int64_t kCursorFrameMs = 1000;

bool Has(uint32_t flags, uint32_t bit)
{
    return (flags & bit) != 0;
}

// Values outside High..Low, such as a stored 5 or -1, come back as Med; in-range values pass
// unchanged.
int32_t ShownSpeed(int32_t stored)
{
    // The drop-down has no entry for other values; it shows Med.
    if (stored < static_cast<int32_t>(ScanSpeed::High) || stored > static_cast<int32_t>(ScanSpeed::Low))
        return static_cast<int32_t>(ScanSpeed::Med);
    return stored;
}

// Only scanFlags, advancedOptions and scanSpeed are compared.
bool SameSettings(const ScanSettings& a, const ScanSettings& b)
{
    return a.scanFlags == b.scanFlags && a.advancedOptions == b.advancedOptions && a.scanSpeed == b.scanSpeed;
}

}  // namespace

uint32_t ScanFlagsFromDeviceType(int deviceType)
{
    // kArpLookup is set whatever deviceType holds, so a stored 0 still gives a non-zero flag word;
    // bits other than the four are ignored. Example: 0x3 gives kArpLookup | kUdp | kOnvif.
    uint32_t flags = ScanFlag::kArpLookup;
    if (deviceType & DeviceTypeBit::kUdp)
        flags |= ScanFlag::kUdp;
    if (deviceType & DeviceTypeBit::kOnvif)
        flags |= ScanFlag::kOnvif;
    if (deviceType & DeviceTypeBit::kUdpDeep)
        flags |= ScanFlag::kUdpDeep;
    if (deviceType & DeviceTypeBit::kOnvifDeep)
        flags |= ScanFlag::kOnvifDeep;
    return flags;
}

int DeviceTypeFromScanFlags(uint32_t scanFlags)
{
    // Covers the four type flags only, so kArpLookup and every other scan flag are dropped; a
    // stored 0x17 survives the round trip through ScanFlagsFromDeviceType unchanged.
    int deviceType = 0;
    if (Has(scanFlags, ScanFlag::kUdp))
        deviceType |= DeviceTypeBit::kUdp;
    if (Has(scanFlags, ScanFlag::kOnvif))
        deviceType |= DeviceTypeBit::kOnvif;
    if (Has(scanFlags, ScanFlag::kUdpDeep))
        deviceType |= DeviceTypeBit::kUdpDeep;
    if (Has(scanFlags, ScanFlag::kOnvifDeep))
        deviceType |= DeviceTypeBit::kOnvifDeep;
    return deviceType;
}

ScanSettings InitialScanSettings(int scanSpeed, uint32_t advancedOptions, int deviceType)
{
    ScanSettings settings;
    settings.scanFlags = ScanFlagsFromDeviceType(deviceType);
    settings.advancedOptions = advancedOptions;
    settings.scanSpeed = scanSpeed;
    return settings;
}

bool ProductionLineMode(uint32_t advancedOptions, uint32_t productionLineSetting)
{
    // Either source is enough; a stored value other than 1, such as 2, does not turn the mode on.
    return Has(advancedOptions, kProductionLineOption) || productionLineSetting == 1;
}

void PrepareScanStartFlags(ScanSettings& settings, bool saveLog)
{
    uint32_t& flags = settings.scanFlags;
    flags = saveLog ? (flags | ScanFlag::kSaveLog) : (flags & ~ScanFlag::kSaveLog);
    // Runs after the Save Log step and is independent of it: 0x4 ends set exactly when ONVIF is
    // set.
    flags = Has(flags, ScanFlag::kOnvif) ? (flags | kOnvifCopyFlag) : (flags & ~kOnvifCopyFlag);
    flags &= ~kClearedAtStart;
    flags |= kSetAtStart;
}

void BusyCursorFrames::Start(int64_t nowMs)
{
    m_tickMs = nowMs;
    m_frame = kFrameCount - 1;
}

int BusyCursorFrames::Advance(int64_t nowMs)
{
    // Steps back at most one frame per call, and only when strictly more than kCursorFrameMs
    // passed: Start(0), Advance(1001) gives 7, then Advance(5000) gives 6.
    if (nowMs - m_tickMs > kCursorFrameMs) {
        m_tickMs = nowMs;
        --m_frame;
    }
    // Turns the -1 that follows frame 0 back into 8; any other out-of-range value is reset the
    // same way.
    if (m_frame < 0 || m_frame >= kFrameCount)
        m_frame = kFrameCount - 1;
    return m_frame;
}

ScanTypeChoices TypePageChoicesFrom(const ScanSettings& settings, bool dontShowAgain)
{
    const uint32_t flags = settings.scanFlags;
    ScanTypeChoices choices;
    choices.udp = Has(flags, ScanFlag::kUdp);
    // A deep box shows checked only with its base box; a stored deep flag without its base appears
    // unchecked.
    choices.udpDeep = choices.udp && Has(flags, ScanFlag::kUdpDeep);
    choices.onvif = Has(flags, ScanFlag::kOnvif);
    choices.onvifDeep = choices.onvif && Has(flags, ScanFlag::kOnvifDeep);
    choices.speed = ShownSpeed(settings.scanSpeed);
    choices.dontShowAgain = dontShowAgain;
    return choices;
}

bool ApplyTypePageChoices(ScanSettings& settings, const ScanTypeChoices& choices)
{
    const ScanSettings before = settings;
    uint32_t flags = settings.scanFlags & ~kTypePageFlags;
    if (choices.udp)
        flags |= ScanFlag::kUdp;
    // Deep flags are written only together with their base, so an unchecked UDP box drops UDP deep
    // even when udpDeep was left true.
    if (choices.udp && choices.udpDeep)
        flags |= ScanFlag::kUdpDeep;
    if (choices.onvif)
        flags |= ScanFlag::kOnvif;
    if (choices.onvif && choices.onvifDeep)
        flags |= ScanFlag::kOnvifDeep;
    settings.scanFlags = flags;
    // The speed is taken as given, without the range check ShownSpeed applies on opening;
    // dontShowAgain is not written into settings.
    settings.scanSpeed = choices.speed;
    // Compared with the copy taken on entry, so choosing the same boxes and speed returns false
    // even though the flags were rebuilt.
    return !SameSettings(before, settings);
}
