// The judges that decide from a device's reply whether a request took: the status the device
// front reads from the reply text and the batch jobs' verdict on it, the ZEPH recorders' reply
// check and the network CGI's. Replies are cut to a request's limit as the device front cuts them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "batch/device_reply_judge.h"
#include "batch/zeph_command.h"
#include "comm/reply_text.h"
#include "features/apply_network.h"

namespace {

// A device's reply is cut to a request's reply limit; the jobs' limits are a few kilobytes.
constexpr size_t kMaxReplyBytes = 64 * 1024;

DeviceReply ReplyOf(std::string_view text)
{
    DeviceReply reply;
    reply.text = std::string(text);
    reply.received = text.size();
    reply.status = StatusFromReplyText(reply.text);
    return reply;
}

// The C-string search must agree with the one on views wherever the text holds no NUL.
void CheckSearchesAgree(std::string_view text, const char* word)
{
    if (text.find('\0') != std::string_view::npos)
        return;
    const std::string terminated(text);
    const auto at = FindNoCase(text, word);
    const char* found = FindNoCase(terminated.c_str(), word);
    if (at.has_value() != (found != nullptr) || (found != nullptr && *at != size_t(found - terminated.c_str())))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxReplyBytes)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const DeviceReply reply = ReplyOf(text);
    const Outcome verdict = JudgeHttpStatus(reply, "10.77.0.2", 80);
    if (verdict.ok() != (reply.status >= 200 && reply.status <= 299))
        std::abort();
    ZephReplyOk(reply);
    NetworkCgiSetSucceeded(text);
    for (const char* word : {"200 OK", "Update OK", "format OK", "System Reboot"})
        CheckSearchesAgree(text, word);
    return 0;
}
