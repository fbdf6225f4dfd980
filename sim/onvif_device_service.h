#pragma once
// The ONVIF device service of one simulated device: GetSystemDateAndTime,
// SetSystemDateAndTime and GetNetworkProtocols over a clock of its own. Requests that
// need credentials must carry a UsernameToken whose digest and Created time pass the
// device's check; a failed check is answered with a SOAP Fault.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "sim/http_settings.h"

struct OnvifOutcome {
    int status = 200;
    std::string body;
    std::string operation;  // empty when none was recognised
    std::string result;     // "answered", "clock-set", or why the request was refused
    bool security = false;  // a UsernameToken came with it
    std::string username;
    std::string created;
    int64_t deviceSeconds = 0;  // the device clock when the request came
    std::optional<int64_t> newClockOffset;
};

class OnvifDeviceService {
public:
    explicit OnvifDeviceService(const OnvifServiceSettings& settings);

    OnvifOutcome Handle(const std::string& envelope, int64_t realSeconds);
    int64_t ClockOffset() const;

private:
    OnvifOutcome Answer(const std::string& envelope, int64_t realSeconds, OnvifOutcome outcome);
    std::string NetworkProtocols() const;

    OnvifServiceSettings m_settings;
    mutable std::mutex m_lock;
    int64_t m_clockOffset;
};

constexpr const char* kSoapContentType = "application/soap+xml; charset=utf-8";
