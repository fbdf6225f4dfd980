#pragma once
// Apply of a device the maintenance tool reported: the job the window hands the tool
// (TOOL_SET_NETWORK), built from the record and the panel's fields, and how its result reads.

#include "app/tool_records.h"
#include "discovery/store/device_record.h"
#include "features/apply_network.h"

// The device by its record (address, control port, MAC, name in GBK when it has 1 to 32
// characters); the account from 1301 and 1303 in our ANSI code page, cut to 31 bytes; new
// address, mask and gateway from 1009, 1011 and 1013 when their text is a dotted address (else
// unchanged); the new HTTP port from 1015 (0, unchanged, when it is not a port number); the new
// name from 1007 in GBK, cut to 31 bytes on a character boundary.
ToolJob ApplyToolJob(const DeviceRecord& record, const PanelInputs& inputs);

// "Request Success" or "Request Fail".
inline bool ApplyToolResultSucceeded(const ToolResult& result)
{
    return result.status == 0;
}
