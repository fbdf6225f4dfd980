#pragma once
// DeviceRecord as one JSON object whose keys are the record's field names, in field order.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "discovery/store/device_record.h"

nlohmann::ordered_json RecordToJson(const DeviceRecord& record);

// One line of JSON text; invalid UTF-8 in texts is replaced, never dropped.
std::string JsonLine(const nlohmann::ordered_json& value);

// Takes mac, flags and modelCode of a record printed by RecordToJson: what a set command
// needs to know of its target. Sets error and returns nothing when one is missing or bad.
std::optional<DeviceRecord> TargetFromJson(const std::string& line, std::string& error);

// Twelve hex digits, optionally in pairs separated by ':' or '-'.
bool ParseMac(const std::string& text, uint8_t* mac6);
