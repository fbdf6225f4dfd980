#pragma once
// The "recorder" block of a device in the simulator's config file (sim/README.md).

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "sim/recorder/recorder_profile.h"

// Unknown keys are errors; "account" is required.
bool ReadRecorderBlock(const nlohmann::json& j, std::optional<RecorderProfile>& out, std::string& error);
