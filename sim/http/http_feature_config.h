#pragma once
// The keys of a device's "http" block that configure its built-in CGIs (firmware,
// defaults, serverPage, clock, osd, sddp, accounts, networkCgi, zeph) and its hand-written
// ports: one reader per key, for http_config.

#include <map>
#include <string>

#include "sim/core/json_object_reader.h"
#include "sim/http/http_settings.h"

constexpr size_t kMaxRawPorts = 8;
constexpr uint32_t kMaxFeatureDelayMs = 600000;

// Adds the readers of these keys to readers.
void AddFeatureReaders(std::map<std::string, KeyReader>& readers, HttpDeviceSettings& settings);
