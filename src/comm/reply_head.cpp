/*
 * Decides from the text received so far whether an HTTP reply is complete, without chunk decoding.
 * ParseReplyHead walks up to kMaxReplyHeadBlocks blank-line-terminated blocks. At each one it
 * judges the status and Content-Length in the header text up to that block's end. It moves on to
 * the next block only for a 200 reply whose current block mentions a boundary.
 */
#include "comm/reply_head.h"

#include <string_view>

#include "comm/reply_text.h"

namespace {

// Longer announcements cannot be collected anyway; capping keeps the sum from overflowing.
constexpr int64_t kLargestContentLength = int64_t{1} << 40;

// Offset just after the blank line ending the block that starts at position, or 0.
size_t BlockEnd(std::string_view text, size_t position)
{
    // CRLF endings are tried first: "HTTP/1.0 200 OK\r\n\r\n" ends at offset 19. Bare LF endings
    // are the fallback.
    const size_t crlf = text.find("\r\n\r\n", position);
    if (crlf != std::string_view::npos)
        return crlf + 4;
    const size_t lf = text.find("\n\n", position);
    return lf != std::string_view::npos ? lf + 2 : 0;
}

int64_t DecimalAt(std::string_view text, size_t at)
{
    int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // The cap stops the digit run early, so even twenty digits cannot overflow int64_t.
        if (value > kLargestContentLength)
            return kLargestContentLength;
    }
    return value;
}

bool CompleteByStatus(int status, bool hasContentLength)
{
    // 401 and every status of 400 or more except 503 are complete at their header.
    if (status == 401 || (status >= 400 && status != 503))
        return true;
    // 206 and 503 are complete at the header only without Content-Length; otherwise their body is
    // waited for.
    return (status == 206 || status == 503) && !hasContentLength;
}

}  // namespace

ReplyHead ParseReplyHead(const char* text, size_t length)
{
    ReplyHead head;
    if (text == nullptr)
        return head;
    const std::string_view all(text, length);
    size_t position = 0;
    for (int block = 0; block < kMaxReplyHeadBlocks; ++block) {
        const size_t end = BlockEnd(all, position);
        if (end == 0)
            return head;
        head.headerLength = end;
        // Only the header blocks judged so far are searched, never the body.
        const std::string_view headText = all.substr(0, end);
        const auto http = FindNoCase(headText, "HTTP/1.");
        head.status = http ? StatusFromReplyText(headText.substr(*http)) : 0;
        constexpr std::string_view kContentLength = "Content-Length: ";
        const auto announced = FindNoCase(headText, kContentLength);
        if (CompleteByStatus(head.status, announced.has_value())) {
            head.complete = true;
            return head;
        }
        if (announced) {
            head.contentLength = DecimalAt(headText, *announced + kContentLength.size());
            // For example, a header ending at 100 with Content-Length 50 is complete once 150
            // bytes have arrived.
            if (static_cast<int64_t>(length) >= static_cast<int64_t>(end) + head.contentLength) {
                head.complete = true;
                return head;
            }
        }
        if (head.status != 200 || !ContainsNoCase(all.substr(position, end - position), "boundary"))
            return head;
        position = end;
    }
    return head;
}
