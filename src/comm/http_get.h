#pragma once
// The general GET over a plain socket: one HTTP/1.0 connection per request, the reply
// collected as raw text by a worker thread while the calling thread keeps waiting in
// short steps.

#include <cstddef>
#include <cstdint>
#include <stop_token>

#include "comm/grow_buffer.h"
#include "comm/outcome.h"
#include "platform/clock.h"

constexpr uint32_t kRequestPumpMessages = 0x1;
constexpr uint32_t kRequestMethodGet = 0x80;
constexpr uint32_t kRequestIfModifiedSince = 0x200;

struct HttpRequestSpec {
    char user[48];
    char password[48];
    char host[256];  // numeric IPv4/IPv6 text or a host name
    uint16_t port;
    uint16_t pathEscaping;  // always 0: only CR, LF and space are escaped
    int16_t acceptMode;     // always -1: "Accept: */*"
    uint32_t flags;
    uint32_t timeoutMs;    // after the request was sent; 0 sends without waiting for a reply
    std::stop_token stop;  // none: the request goes on to its own end
    const char* path;
    size_t pathLength;
    GrowBuffer* reply;
};

// Connect time-out when the request's own is outside [3000, 60000].
constexpr uint32_t kDefaultRequestConnectMs = 15000;
// How long the end of a request waits for its worker before leaving it behind.
constexpr int kReceiverEndSteps = 500;
constexpr int64_t kReceiverEndStepMs = 15;

// Reply length, or 0: nothing resolved, connected or received, or the reply reached the
// buffer's maximum (the buffer then still holds what came). outcome (may be absent) says
// which: kOk when a reply came, complete or cut short by the device closing.
int32_t RunHttpRequest(const HttpRequestSpec& job, Clock& clock, Outcome* outcome = nullptr);

// Basic authorization when user is not empty. A "Content-Type: text/xml" reply has its
// character references decoded in place (the buffer's length follows); the length
// returned is the one received. stop and outcome as for RunHttpRequest.
int32_t HttpGet(const char* user, const char* password, const char* host, uint16_t port, const char* path,
                GrowBuffer& reply, uint32_t timeoutMs, Clock& clock = SystemClock(), std::stop_token stop = {},
                Outcome* outcome = nullptr);
