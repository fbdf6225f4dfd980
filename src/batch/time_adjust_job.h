#pragma once
// Time adjust: every device gets the computer's current time, one after the other, and the
// run stops at the first device that fails. Cameras get "/setclock" with the local time,
// recorders "/getclock?cmd=set" with the month counted from 0 and the time-zone area of
// TimeZoneIDTable.ini, the ONVIF kinds SetSystemDateAndTime through the ONVIF client (which
// signs with the device's own clock). A device that does not take its time fails, whatever
// its class: a recorder or an ONVIF device that never answered was not set.

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "batch/batch_credentials.h"
#include "batch/batch_run.h"
#include "comm/device_http.h"
#include "comm/onvif_socket.h"
#include "platform/time_zone.h"

constexpr char kTimeZoneTableName[] = "TimeZoneIDTable.ini";

enum class ClockCommand { SetClock, GetClockSet, Onvif, None };
ClockCommand ClockCommandOf(uint32_t deviceKind);

// "/setclock?Time=9:5:7&Date=2026/3/1": no leading zeros.
std::string CameraClockTarget(const LocalMoment& now);
// "/getclock?cmd=set&Time=09:05:07&Date=2026/2/1&AREA=3": the month counted from 0.
std::string RecorderClockTarget(const LocalMoment& now, int area);

// The offset in hours east of UTC with two decimals, as the table's keys write it: "1.00",
// "-3.50".
std::string TimeZoneOffsetText(int32_t utcOffsetSeconds);
// The region of a locale name: "DE" of "de-DE" and of "de_DE.UTF-8"; empty when the name
// has none ("C", "POSIX", "en").
std::string LocaleRegion(const std::string& localeName);
// The recorders' area number: tz_<offset>_<region> in [Init] of the table, else
// tz_<offset>_default; 0 without the table or without a region.
int TimeZoneArea(const std::string& tablePath, int32_t utcOffsetSeconds, const std::string& region);

// Sets one ONVIF device's clock; tests give their own.
using OnvifClockSetter = std::function<Outcome(const OnvifTarget& target, const std::stop_token& stop)>;
OnvifClockSetter SystemOnvifClockSetter(Clock& clock);

struct TimeAdjustValues {
    BatchCredentials credentials;
    // The computer's time when each device's turn comes.
    std::function<LocalMoment()> localTime;
    std::string areaTablePath;  // the data folder's TimeZoneIDTable.ini
    std::string region;         // of the user's locale, read once when the run starts
    OnvifClockSetter onvif;
};

// The local time of the system's zone on clock's wall time.
std::function<LocalMoment()> SystemLocalTime(Clock& clock);

// The values of the computer: its local time and zone, the data folder's area table and the
// region of LC_ALL, LC_TIME or LANG.
TimeAdjustValues SystemTimeAdjustValues(Clock& clock);

std::string TimeAdjustProgressText(size_t index, size_t total, const std::string& nameUtf8, const std::string& host);
std::string TimeAdjustFailText(size_t index, size_t total, const std::string& host, uint16_t port);

// Run with one worker. After a failure the later devices get nothing and end cancelled, so
// the first failed device of the run is the one that stopped it.
BatchStepWork TimeAdjustStep(DeviceHttp& http, TimeAdjustValues values);
