#pragma once
// The SDDP switch: each selected camera turns its SDDP broadcast on or off. Two families of
// models take two different CGIs; every other model is counted without a request.

#include <cstdint>
#include <string>

#include "batch/batch_credentials.h"
#include "batch/batch_run.h"
#include "comm/device_http.h"

enum class SddpRequest { ApplyCgi, SddpSetting, None };
// "/apply.cgi?action=sddp_apply" for 40-48, 58-62, 64-69, 79-86, 100-299 and 400-999;
// "/sddpsetting?CMD=set" for 37-39, 50-57, 71, 78, 87-91 and 300-399 but 362.
SddpRequest SddpRequestOf(uint16_t modelCode);
// The request target of that family; empty for None.
std::string SddpTarget(SddpRequest request, bool enable);

std::string SddpProgressText(size_t processed, size_t total);

// Sends with the account as HTTP credentials; a device that does not answer, refuses the
// login or answers with an error status fails.
BatchStepWork SddpSwitchStep(DeviceHttp& http, BatchCredentials credentials, bool enable);
