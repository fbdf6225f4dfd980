#pragma once
// The GET request text every socket request sends: HTTP/1.0, one connection per request.

#include <cstdint>

#include "comm/grow_buffer.h"

// Largest escape buffer for the request path.
constexpr int32_t kMaxEscapedPathBytes = 512 * 1024;

// Writes the request into out and returns its length; 0 (nothing written) for an empty
// path, or for a host text with control characters, which would split the header.
// An empty user sends no Authorization line.
int32_t BuildGetRequest(const char* user, const char* password, const char* host, const char* path,
                        bool withIfModifiedSince, GrowBuffer& out);
