#pragma once
// The simulator's config file: devices, generated devices and the scenario knobs.
// sim/README.md shows the format.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/core/device_generator.h"
#include "sim/core/device_profile.h"
#include "sim/udp/reply_planner.h"

constexpr size_t kMaxConfigBytes = 16 * 1024 * 1024;
constexpr size_t kMaxDevices = 65536;
constexpr size_t kMaxDeviceText = 128;  // bytes of any text field
constexpr size_t kMaxExtraElementBytes = 1024;

struct PackingOverride {
    std::optional<uint32_t> recordsPerDatagram;
    std::optional<uint32_t> paceMicros;
    std::optional<uint32_t> junkDatagrams;
    std::optional<uint32_t> junkRecords;
    std::optional<bool> junkDistinctMacs;
};

struct SimConfig {
    std::vector<DeviceProfile> devices;
    ScenarioOverride scenario;
    PackingOverride packing;
    std::optional<GenerateOptions> generate;
};

// Unknown keys are errors, so that a mistyped knob does not pass silently.
std::optional<SimConfig> ParseSimConfig(const std::string& text, std::string& error);
std::optional<SimConfig> LoadSimConfig(const std::string& path, std::string& error);

// Reads the keys of one device over base (the generator's template uses it too).
bool ReadDevice(const nlohmann::json& j, DeviceProfile& device, std::string& error);
bool ReadScenario(const nlohmann::json& j, ScenarioOverride& scenario, PackingOverride* packing, std::string& error);
