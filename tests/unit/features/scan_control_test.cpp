/*
 * Checks the scan settings helpers. They convert between a device-type mask and scan flags, decide
 * production-line mode and fix certain flags at each scan start. They also time the busy cursor's
 * frames and carry settings to and from the choices on the type page. Flags are plain bit masks,
 * so each case reads as which bits end up set or cleared.
 */
#include <gtest/gtest.h>

#include "features/scan_control.h"

namespace {

TEST(ScanControl, DeviceTypeAndScanFlagsConvertBothWays)
{
    struct TypeCase {
        int deviceType;
        uint32_t flags;
    };
    // Type bit 1 gives flag 0x1, bit 2 gives 0x2, bit 4 gives 0x10000 and bit 16 gives 0x1000, and
    // 0x2000 is always set. So 19 = 1|2|16 gives 0x2000|0x3|0x1000 = 0x3003.
    const TypeCase cases[] = {
        {0, 0x2000},
        {1, 0x2001},
        {2, 0x2002},
        {1 | 4, 0x12001},
        {2 | 16, 0x3002},
        {19, 0x3003},  // the browser-restricted edition's default
        {1 | 2 | 4 | 16, 0x13003},
    };
    for (const TypeCase& c : cases) {
        EXPECT_EQ(ScanFlagsFromDeviceType(c.deviceType), c.flags) << c.deviceType;
        // Bits 0x8, 0x40 and 0x8000 are ignored on the way back.
        EXPECT_EQ(DeviceTypeFromScanFlags(c.flags | 0x8 | 0x40 | 0x8000), c.deviceType) << c.deviceType;
    }
    // The arguments are speed, advanced options and device type; type 3 = 1|2 gives 0x2003.
    const ScanSettings initial = InitialScanSettings(2, 0x200, 3);
    EXPECT_EQ(initial.scanFlags, 0x2003u);
    EXPECT_EQ(initial.advancedOptions, 0x200u);
    EXPECT_EQ(initial.scanSpeed, 2);
}

TEST(ScanControl, ProductionLineFromTheOptionOrTheSetting)
{
    EXPECT_TRUE(ProductionLineMode(0x200, 0));
    EXPECT_TRUE(ProductionLineMode(0, 1));
    // 0x1FF holds every lower bit but not 0x200, so it does not count. Of the setting values, 1
    // counts and 2 does not.
    EXPECT_FALSE(ProductionLineMode(0x1FF, 0));
    EXPECT_FALSE(ProductionLineMode(0, 2));
}

TEST(ScanControl, ScanStartSetsTheFixedFlags)
{
    struct StartCase {
        uint32_t before;
        bool saveLog;
        uint32_t after;
    };
    // Every start sets 0x68 and clears 0x10. It sets 0x8004 when saveLog is true and clears it
    // when false. So 0x2003 with saveLog gives 0x2003 | 0x68 | 0x8004 = 0xA06F.
    const StartCase cases[] = {
        {0x2001, false, 0x2069},
        {0x2003, true, 0xA06F},
        {0xA015, false, 0x2069},  // 0x8000, 0x4 and 0x10 left over from an earlier start go
        {0x3002 | 0x10, true, 0xB06E},
    };
    for (const StartCase& c : cases) {
        ScanSettings settings;
        settings.scanFlags = c.before;
        PrepareScanStartFlags(settings, c.saveLog);
        EXPECT_EQ(settings.scanFlags, c.after) << std::hex << c.before;
    }
}

TEST(ScanControl, BusyCursorStepsBackOnceASecondAndWraps)
{
    BusyCursorFrames cursor;
    cursor.Start(10000);
    EXPECT_EQ(cursor.Advance(10350), 8);
    // At exactly 1000 ms after the last step, the frame does not change.
    EXPECT_EQ(cursor.Advance(11000), 8);  // not more than a second yet
    EXPECT_EQ(cursor.Advance(11001), 7);
    int64_t now = 11001;
    // The frames step down from 8 to 0, one for each 1001 ms.
    for (int frame = 6; frame >= 0; --frame) {
        now += 1001;
        EXPECT_EQ(cursor.Advance(now), frame);
    }
    // After frame 0, the next step wraps round to 8.
    EXPECT_EQ(cursor.Advance(now + 1001), 8);
}

TEST(ScanControl, TypePageOpensWithTheSettings)
{
    ScanSettings settings;
    settings.scanFlags = 0x2000 | 0x1 | 0x10000 | 0x1000;  // ONVIF deep without ONVIF
    settings.scanSpeed = 7;
    // The second argument becomes dontShowAgain.
    const ScanTypeChoices choices = TypePageChoicesFrom(settings, true);
    EXPECT_TRUE(choices.udp);
    EXPECT_TRUE(choices.udpDeep);
    // Without 0x2 the ONVIF box is clear, and its deep box shows clear too, even though a deep bit
    // is set.
    EXPECT_FALSE(choices.onvif);
    EXPECT_FALSE(choices.onvifDeep);
    // A speed of 7 comes out as 1.
    EXPECT_EQ(choices.speed, 1);
    EXPECT_TRUE(choices.dontShowAgain);
}

TEST(ScanControl, TypePageChoicesReportWhetherTheSettingsChanged)
{
    ScanSettings settings;
    settings.scanFlags = 0x2000 | 0x1 | 0x8 | 0x40;
    settings.scanSpeed = 1;
    ScanTypeChoices choices = TypePageChoicesFrom(settings, false);

    // Unchanged choices report no change, and 0x8 and 0x40 survive the apply.
    EXPECT_FALSE(ApplyTypePageChoices(settings, choices));
    EXPECT_EQ(settings.scanFlags, 0x2049u);

    choices.speed = 0;
    // A change of speed alone reports a change without touching the flags.
    EXPECT_TRUE(ApplyTypePageChoices(settings, choices));
    EXPECT_EQ(settings.scanSpeed, 0);
    EXPECT_EQ(settings.scanFlags, 0x2049u);

    choices.udpDeep = true;
    choices.onvif = true;
    choices.onvifDeep = true;
    EXPECT_TRUE(ApplyTypePageChoices(settings, choices));
    EXPECT_EQ(settings.scanFlags, 0x2049u | 0x2 | 0x1000 | 0x10000);

    // A deep box counts only with its own box.
    choices.udp = false;
    choices.onvif = false;
    EXPECT_TRUE(ApplyTypePageChoices(settings, choices));
    // Clearing both boxes removes 0x1, 0x2 and both deep bits, leaving 0x2048.
    EXPECT_EQ(settings.scanFlags, 0x2048u);
}

}  // namespace
