#pragma once
// The hand-back of the chosen device to a calling program: OK ("Check") writes seven
// "select ..." keys into the settings file, where the caller reads them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "discovery/store/device_record.h"

// In the order of the key table: select Model, Port, Video Port, Name, ONVIF Port, Data Port,
// IP. UTF-8, numbers in decimal.
constexpr size_t kHandBackKeyCount = 7;
using HandBackValues = std::array<std::string, kHandBackKeyCount>;

// All seven empty without a record.
HandBackValues HandBackValuesOf(const DeviceRecord* record);

// Writes the seven keys; false when any of them could not be stored (the others are still
// written).
bool WriteHandBack(const HandBackValues& values);

// How the ports of a maintenance-tool record are completed before the hand-back.
struct HandBackPortReaders {
    // ReadOnvifPortFromPage: the port, or -1.
    std::function<int(const DeviceRecord&)> readOnvifPortFromPage;
    // The HTTP port the device's ONVIF service reports at the given port; nothing on failure.
    std::function<std::optional<uint16_t>(const DeviceRecord&, uint16_t onvifPort)> askOnvifHttpPort;
};

// For a tool record (sourceKind 4) only: with httpPortAlt 0 it takes the page's ONVIF port
// (-1 stored as 65535); with httpPortAlt equal to httpPort it asks the ONVIF service there and
// takes its HTTP port on success. Other records stay as they are.
void CompleteToolRecordPorts(DeviceRecord& record, const HandBackPortReaders& readers);
