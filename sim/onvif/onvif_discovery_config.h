#pragma once
// The "onvif" block of a device in the simulator's config file (sim/README.md).

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "sim/onvif/onvif_discovery_profile.h"

constexpr size_t kMaxOnvifListItems = 16;
constexpr size_t kMaxOnvifText = 256;
constexpr uint32_t kMaxOnvifDelayMs = 60000;

// Unknown keys are errors.
bool ReadOnvifBlock(const nlohmann::json& j, std::optional<OnvifProfile>& out, std::string& error);
