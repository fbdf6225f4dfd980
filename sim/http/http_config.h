#pragma once
// The "http" block of a device in the simulator's config file (sim/README.md).

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "sim/http/http_settings.h"

constexpr size_t kMaxEndpoints = 64;
constexpr size_t kMaxEndpointHeaders = 32;
constexpr size_t kMaxEndpointText = 64 * 1024;           // body, each multipart part
constexpr uint64_t kMaxEndpointBodyBytes = 64ull << 20;  // bodyBytes: oversized, yet bounded
constexpr int64_t kMaxClockOffsetSeconds = 100ll * 366 * 86400;

// Unknown keys are errors, as everywhere in the file.
bool ReadHttpSettings(const nlohmann::json& j, HttpDeviceSettings& settings, std::string& error);
