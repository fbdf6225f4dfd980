// The reading of ONVIF replies: FindSoapBody, FindSoapFault and ParseOnvifReply over device text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comm/onvif_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kOnvifReplySize)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto body = FindSoapBody(text);
    if (body && *body >= size)
        std::abort();
    OnvifReplyValues values;
    ParseOnvifReply(text, values);
    if (const auto fault = FindSoapFault(text))
        (void)fault->Name().size();
    return 0;
}
