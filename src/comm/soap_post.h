#pragma once
// One SOAP request to a device service over libcurl.

#include <cstddef>
#include <cstdint>
#include <stop_token>

#include "comm/outcome.h"
#include "platform/clock.h"

constexpr uint32_t kSoapTimeoutMs = 8000;

// The reply (with its headers) goes to reply; outResult receives the transfer's Result and
// outcome (may be absent) its reason. Returns the number of reply bytes, 0 on a transport
// failure.
uint64_t SoapPost(const char* user, const char* password, const char* serviceHost, uint16_t port, const char* url,
                  const char* actionHeader, const char* body, char* reply, size_t replySize, std::stop_token stop,
                  bool useHttps, uint32_t* outResult, Clock& clock = SystemClock(), Outcome* outcome = nullptr);
