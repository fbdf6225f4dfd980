#pragma once
// A request text built completely by the caller (features use it for request methods of
// their own), sent over a plain socket within fixed limits.

#include <cstddef>
#include <cstdint>

#include "comm/outcome.h"
#include "platform/clock.h"

constexpr size_t kRawReplySize = 16384;
constexpr int32_t kRawReplyMaximum = 32 * 1024;
constexpr int64_t kRawConnectLimitMs = 5000;
constexpr int64_t kRawReplyLimitMs = 5000;

// length <= 0 takes the text length of requestBytes. replyOut (kRawReplySize bytes, may be
// absent) receives at most kRawReplySize - 1 bytes of the reply, terminated. Returns the
// number of reply bytes received, 0 on failure; outcome (may be absent) says why.
int32_t SendRawRequest(const char* host, uint16_t port, const char* requestBytes, int32_t length, char* replyOut,
                       Clock& clock = SystemClock(), Outcome* outcome = nullptr);
