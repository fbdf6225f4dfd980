#pragma once
// Asks a device for its "/server" page to tell whether its web server answers, following
// one permanent redirect.

#include <cstddef>
#include <cstdint>
#include <stop_token>

#include "platform/clock.h"

struct ServerPageDevice {
    const char* address;  // numeric address text
    const char* user;
    const char* password;
    uint16_t httpPort;
    uint16_t httpsPort;
    int32_t deviceKind;
};

constexpr uint32_t kServerPageTimeoutMs = 8000;
constexpr size_t kMaxLocationChars = 254;

// True when the final reply's status is 200 or 206. The device's credentials follow a
// redirect only when it stays on the device's own address.
bool ProbeServerPage(const ServerPageDevice& device, char* outText, size_t outSize, std::stop_token stop,
                     Clock& clock = SystemClock());
