// ParseReplyHead over whatever a device sends, with the properties every caller relies on.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/reply_head.h"
#include "comm/reply_text.h"

namespace {

constexpr size_t kMaxInput = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ReplyHead head = ParseReplyHead(text.c_str(), text.size());
    if (head.headerLength > text.size())
        std::abort();
    if (head.complete && head.headerLength == 0)
        std::abort();
    // More bytes never take completeness away from a reply that has its announced body.
    if (head.complete && head.contentLength >= 0 && head.status != 0) {
        const std::string longer = text + "tail";
        if (!ParseReplyHead(longer.c_str(), longer.size()).complete)
            std::abort();
    }
    StatusFromReplyText(text);
    return 0;
}
