/*
 * Sets each device's clock to the PC's local time, choosing by device kind among a camera CGI, a
 * recorder CGI that also carries a time-zone area number, and an ONVIF SetSystemDateAndTime call.
 * TimeAdjustValues bundles the time source, the area table path, the region and the ONVIF setter;
 * SystemTimeAdjustValues wires in the real ones, and other callers can pass their own.
 * TimeAdjustStep runs SetClock per device, and once one device fails, devices whose step starts
 * later are not sent anything.
 */
#include "batch/time_adjust_job.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/profile.h"
#include "batch/address_holder.h"
#include "batch/device_reply_judge.h"
#include "comm/https_kinds.h"
#include "comm/text_copy.h"
#include "discovery/store/device_row_text.h"
#include "features/hand_over.h"
#include "platform/folders.h"
#include "platform/user_locale.h"

namespace {

constexpr uint32_t kClockTimeoutMs = 8000;
constexpr size_t kClockReplyBytes = 1024;
constexpr char kAreaSection[] = "Init";

// Kinds sent over ONVIF; ClockCommandOf tests them only after the camera and recorder tests.
bool IsOnvifKind(uint32_t kind)
{
    return kind == 10001 || kind == 9958 || kind == 9959;
}

std::string Printed(const char* format, auto... values)
{
    // snprintf cuts output longer than 159 bytes.
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

Outcome SendClockTarget(DeviceHttp& http, const DeviceRecord& device, const std::string& target,
                        const TimeAdjustValues& values, const std::stop_token& stop)
{
    DeviceRequest request;
    request.host = AddressText(device);
    request.port = device.httpPort;
    request.target = target;
    request.user = values.credentials.AnsiUser();
    request.password = values.credentials.AnsiPassword();
    // Both CGIs go through libcurl; for the HTTPS kinds the request also allows any authentication
    // scheme.
    request.transport = DeviceTransport::kCurl;
    request.https = IsHttpsDeviceKind(static_cast<int32_t>(device.deviceKind));
    request.anyAuthentication = request.https;
    request.timeoutMs = kClockTimeoutMs;
    request.replyLimit = kClockReplyBytes;
    return JudgeHttpStatus(http.Get(request, stop), request.host, request.port);
}

OnvifTarget OnvifTargetOf(const DeviceRecord& device, const BatchCredentials& credentials)
{
    OnvifTarget target;
    target.deviceKind = static_cast<int32_t>(device.deviceKind);
    target.host = AddressText(device);
    target.httpPort = device.httpPort;
    // The ONVIF port is taken to be the device's HTTP port.
    target.onvifPort = device.httpPort;
    // The account is cut to fit the target's fixed buffers.
    CopyTextCut(target.user, credentials.AnsiUser().c_str());
    CopyTextCut(target.password, credentials.AnsiPassword().c_str());
    return target;
}

Outcome SetClock(DeviceHttp& http, const DeviceRecord& device, const TimeAdjustValues& values,
                 const std::stop_token& stop)
{
    // Camera kinds win over recorder kinds and recorder kinds over ONVIF, as ClockCommandOf tests
    // them in that order.
    switch (ClockCommandOf(device.deviceKind)) {
    case ClockCommand::SetClock:
        return SendClockTarget(http, device, CameraClockTarget(values.localTime()), values, stop);
    case ClockCommand::GetClockSet: {
        const LocalMoment now = values.localTime();
        // The area is looked up with the same moment's offset, so the time sent and the zone
        // agree.
        const int area = TimeZoneArea(values.areaTablePath, now.utcOffsetSeconds, values.region);
        return SendClockTarget(http, device, RecorderClockTarget(now, area), values, stop);
    }
    case ClockCommand::Onvif:
        return values.onvif(OnvifTargetOf(device, values.credentials), stop);
    case ClockCommand::None:
        break;
    }
    // Kinds with no clock command fail as not supported rather than being skipped.
    return FailureAbout(OutcomeCode::kNotSupported, "time adjust", "device kind " + std::to_string(device.deviceKind));
}

}  // namespace

ClockCommand ClockCommandOf(uint32_t deviceKind)
{
    if (IsCameraKind(deviceKind))
        return ClockCommand::SetClock;
    if (IsRecorderKind(deviceKind))
        return ClockCommand::GetClockSet;
    if (IsOnvifKind(deviceKind))
        return ClockCommand::Onvif;
    return ClockCommand::None;
}

std::string CameraClockTarget(const LocalMoment& now)
{
    // Fields are unpadded, so 9:07:00 on day 5 of month 3 gives Time=9:7:0 and a date ending in
    // /3/5.
    return Printed("/setclock?Time=%d:%d:%d&Date=%d/%d/%d", now.hour, now.minute, now.second, now.year, now.month,
                   now.day);
}

std::string RecorderClockTarget(const LocalMoment& now, int area)
{
    // Time fields are padded to two digits and the month goes out as month - 1: 9:07:00 on day 5
    // of month 3 gives Time=09:07:00 and a date ending in /2/5.
    return Printed("/getclock?cmd=set&Time=%02d:%02d:%02d&Date=%d/%d/%d&AREA=%d", now.hour, now.minute, now.second,
                   now.year, now.month - 1, now.day, area);
}

std::string TimeZoneOffsetText(int32_t utcOffsetSeconds)
{
    // Hours with two decimals: 19800 s gives "5.50" and -18000 s gives "-5.00"; this text forms
    // the table keys.
    return Printed("%0.2f", static_cast<double>(utcOffsetSeconds) / 3600.0);
}

std::string LocaleRegion(const std::string& localeName)
{
    // The codeset and modifier come after the region ("de_DE.UTF-8@euro") and may hold a "-".
    const std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    // "de_DE.UTF-8@euro" keeps "de_DE" and gives "DE"; "en-US" gives "US"; a name with no
    // separator, such as "C", gives an empty region.
    const size_t separator = name.find_first_of("-_");
    return separator == std::string::npos ? std::string() : name.substr(separator + 1);
}

int TimeZoneArea(const std::string& tablePath, int32_t utcOffsetSeconds, const std::string& region)
{
    std::error_code ignored;
    // An empty region or a missing table gives area 0 without reading anything.
    if (region.empty() || !std::filesystem::is_regular_file(tablePath, ignored))
        return 0;
    const std::string offset = TimeZoneOffsetText(utcOffsetSeconds);
    // The region's own key, such as "tz_5.50_IN", comes first. A value of 0 counts as absent, so
    // the offset's "_default" key is tried next, and 0 comes back if neither holds a value.
    const int area = ReadProfileInt(tablePath, kAreaSection, "tz_" + offset + "_" + region, 0);
    if (area != 0)
        return area;
    return ReadProfileInt(tablePath, kAreaSection, "tz_" + offset + "_default", 0);
}

OnvifClockSetter SystemOnvifClockSetter(Clock& clock)
{
    return [&clock](const OnvifTarget& target, const std::stop_token& stop) {
        // A fresh socket per call, carrying the run's stop token so a cancel reaches the exchange.
        COnvifSocket socket(clock);
        socket.SetPumpWhileDelaying(false);
        socket.SetStop(stop);
        socket.SetSystemDateAndTime(&target);
        // Success needs no failed sends, a last result of 0 and an ok outcome; a failing outcome
        // is passed on, and any other failure is refused at the ONVIF port.
        if (socket.FailCount() == 0 && socket.LastResult() == 0 && socket.LastOutcome().ok())
            return Outcome{};
        if (!socket.LastOutcome().ok())
            return socket.LastOutcome();
        return Failure(OutcomeCode::kRefused, EndpointText(target.host, target.onvifPort));
    };
}

std::function<LocalMoment()> SystemLocalTime(Clock& clock)
{
    // Reads the wall clock on each call, so every device gets the time of its own request.
    return [&clock] { return LocalMomentAt(clock.WallSeconds()); };
}

TimeAdjustValues SystemTimeAdjustValues(Clock& clock)
{
    TimeAdjustValues values;
    values.localTime = SystemLocalTime(clock);
    values.areaTablePath = DataFolder() + kTimeZoneTableName;
    values.region = LocaleRegion(UserTimeLocale());
    values.onvif = SystemOnvifClockSetter(clock);
    return values;
}

std::string TimeAdjustProgressText(size_t index, size_t total, const std::string& nameUtf8, const std::string& host)
{
    return "Time Adjust process... " + std::to_string(index) + "/" + std::to_string(total) + "\r\n" + nameUtf8 +
           "\r\n" + host;
}

std::string TimeAdjustFailText(size_t index, size_t total, const std::string& host, uint16_t port)
{
    return std::to_string(index) + "/" + std::to_string(total) + "\r\nIP:" + host + "\r\nPort:" + std::to_string(port) +
           "\r\nSet As Default is Fail...";
}

BatchStepWork TimeAdjustStep(DeviceHttp& http, TimeAdjustValues values)
{
    // One flag is shared by every call of the step, so a single failure marks every later device;
    // it is atomic so it can be read and set from more than one thread.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    return GuardAddressHolder(
        http, [&http, values = std::move(values), stopped](const DeviceRecord& device, BatchDeviceContext& context) {
            if (*stopped)
                return DeviceStep::Done(Failure(OutcomeCode::kCancelled, "not handled after an earlier failure"));
            const std::string host = AddressText(device);
            context.Progress(TimeAdjustProgressText(context.index(), context.total(), FieldText(device.name), host));
            const Outcome outcome = SetClock(http, device, values, context.stop());
            if (!outcome.ok()) {
                *stopped = true;
                // On failure the progress line is replaced by the index, address and HTTP port of
                // the device that failed.
                context.Progress(TimeAdjustFailText(context.index(), context.total(), host, device.httpPort));
            }
            return DeviceStep::Done(outcome);
        });
}
