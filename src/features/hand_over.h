#pragma once
// The copies of the selected devices that the main window hands to a feature dialog.

#include <cstdint>
#include <optional>
#include <vector>

#include "discovery/store/device_record.h"

// A copy with deviceKind set to the model class. With httpsPort given (the HTTPS option is on
// and the dialog takes the remap), camera classes become 9983 and recorder classes 9984, and
// those copies get httpPort := *httpsPort.
DeviceRecord HandOverCopy(const DeviceRecord& record, std::optional<uint16_t> httpsPort);

// The copies a feature dialog gets of the selected records, in the given (ascending row) order.
// The HTTPS remap applies when the dialog takes it (httpsRemap) and the HTTPS option is on.
struct HttpsOption {
    bool on = false;
    uint16_t port = 443;
};
std::vector<DeviceRecord> HandOverSelected(const std::vector<DeviceRecord>& selected, bool httpsRemap,
                                           HttpsOption https);

bool IsCameraKind(uint32_t kind);
bool IsRecorderKind(uint32_t kind);
