#pragma once
// The one rule that tells whether an HTTP reply read so far is complete. Connections are
// HTTP/1.0 with "Connection: close" and nothing is chunk-decoded: a reply is complete when
// its header block says so, or when its announced body has arrived.

#include <cstddef>
#include <cstdint>

// A multipart reply counts as complete once this many blank-line-terminated blocks have
// been judged; its later parts are not waited for.
constexpr int kMaxReplyHeadBlocks = 3;

struct ReplyHead {
    bool complete = false;
    int status = 0;              // 0 when no known status phrase was found
    size_t headerLength = 0;     // up to and including the blank line that ends the last block
    int64_t contentLength = -1;  // -1 when no Content-Length was seen
};

ReplyHead ParseReplyHead(const char* text, size_t length);
