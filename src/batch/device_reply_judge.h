#pragma once
// Whether a device took a request, by its HTTP status: a reply that came is not yet a success
// when it refuses the login or the request.

#include <string>

#include "comm/device_http.h"

// kOk for a 2xx status; kAuthenticationFailed for 401; kHttpStatus for any other status;
// the transport's outcome when no reply came.
Outcome JudgeHttpStatus(const DeviceReply& reply, const std::string& host, uint16_t port);
