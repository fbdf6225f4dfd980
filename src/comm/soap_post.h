#pragma once
// One SOAP request to a device service over libcurl.
//
// The request offers HTTP Digest authentication only and follows no redirect: WS-Security
// already authenticates inside the envelope, Basic would hand the password to anyone on the
// path, and a redirect would carry the UsernameToken to whatever host the reply names.

#include <cstddef>
#include <cstdint>
#include <stop_token>

#include "comm/outcome.h"
#include "platform/clock.h"

constexpr uint32_t kSoapTimeoutMs = 8000;
// One request, however its reply trickles in, ends within this time.
constexpr int64_t kSoapDeadlineMs = 20000;

struct SoapPostResult {
    uint32_t result = 0;  // the transfer's Result (curl_session.h)
    int httpStatus = 0;   // the final reply's status, 0 when none came
    Outcome outcome;      // the transfer's reason; an HTTP failure status is kHttpStatus
};

// The reply (with its headers) goes to reply. Returns the number of reply bytes, 0 on a
// transport failure.
uint64_t SoapPost(const char* user, const char* password, const char* serviceHost, uint16_t port, const char* url,
                  const char* actionHeader, const char* body, char* reply, size_t replySize, std::stop_token stop,
                  bool useHttps, SoapPostResult& out, Clock& clock = SystemClock());
