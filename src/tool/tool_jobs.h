#pragma once
// The tool's jobs as calls of the control library: set-network with the name block (commands
// 3 and 4) and the network block (21 and 22, byte 28 cleared), factory default (command 1),
// and the start of a firmware upgrade. Every job reads the network block and compares its MAC
// (offset 22) with the job's right after the login, before it writes anything. Each returns
// the job's status: 0, the library's code, or kStatusMacMismatch.

#include <cstdint>
#include <string>

#include "app/tool_records.h"
#include "tool/harlan_api.h"

// The firmware upgrade kind of a path: 40 when it contains "Web" (letter case as written).
uint32_t UpgradeKindOfPath(const std::string& path);

// "%d.%d.%d.%d" of the job's device address.
std::string JobAddressText(const ToolJob& job);

// sessionCounter is passed to every login and counts the successful ones.
uint32_t RunSetNetwork(HarlanApi& api, const ToolJob& job, uint32_t& sessionCounter);
uint32_t RunSetDefault(HarlanApi& api, const ToolJob& job, uint32_t& sessionCounter);

// Logs in and starts the upgrade; on 0 the session stays open and *handle names it, and the
// outcome comes by library events. On failure nothing stays open.
uint32_t StartFirmwareUpdate(HarlanApi& api, const ToolJob& job, uint32_t& sessionCounter, uint32_t kind,
                             uint32_t* handle);
