#pragma once
// One connection to a device's hand-written port: the request read off the wire, answered
// by a configured endpoint, the ONVIF device service or a built-in CGI (a firmware upload
// streamed through its multipart reader, a ZEPH command post), and recorded with the bytes
// of its head. A device that is away or has left resets the connection instead.

#include <atomic>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "sim/http/device_connection.h"
#include "sim/http/device_http_state.h"
#include "sim/http/http_settings.h"
#include "sim/http/onvif_device_service.h"
#include "sim/http/raw_http_listener.h"

constexpr int kRequestHeadTimeoutMs = 5000;
// A body that stops flowing for this long is given up.
constexpr int kBodyIdleTimeoutMs = 30000;
constexpr size_t kMaxSmallBody = 64 * 1024;
constexpr size_t kMaxZephBody = 1024 * 1024;
constexpr size_t kUploadReadBytes = 256 * 1024;

struct DeviceServerContext {
    const HttpDeviceSettings& settings;
    const std::string& nonce;  // of this device's Digest challenges
    OnvifDeviceService& onvif;
    DeviceHttpState& state;
    // One record line; refused, onvif and clockSet feed the closing counts.
    std::function<void(const nlohmann::ordered_json& entry, bool refused, bool onvif, bool clockSet)> record;
};

void ServeDeviceConnection(DeviceConnection& connection, const RawConnectionInfo& info, DeviceServerContext& context,
                           const std::atomic<bool>& stop);
