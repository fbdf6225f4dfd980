#pragma once
// The OSD switch: the recorder family's devices (model 9986) show or hide their title, time
// and date overlay with one CGI request each; other devices are counted without a request.

#include <string>

#include "batch/batch_credentials.h"
#include "batch/batch_run.h"
#include "comm/device_http.h"

// The request target; the account goes in the query, percent-encoded so that no character of
// it can end its value or add a parameter.
std::string OsdSwitchTarget(const std::string& user, const std::string& password, bool show);

// " %lld / %d Items Updating" with n counting from 1.
std::string OsdProgressText(long long n, size_t total);

// A device of the family succeeded when the reply's first 1023 bytes hold "OK".
BatchStepWork OsdSwitchStep(DeviceHttp& http, BatchCredentials credentials, bool show);
