// Splits a datagram and decodes every record in it, as the discovery engine does with
// whatever arrives on the reply port.
#include <cstdint>
#include <cstring>

#include "discovery/sq610/sq610_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxDatagramSize)
        return 0;
    SplitReplyRecords(data, size, [](const uint8_t* record, size_t length) {
        DeviceRecord decoded;
        if (DecodeReplyRecord(record, length, &decoded)) {
            // Texts the list shows must stay terminated within their arrays.
            if (std::memchr(decoded.name, 0, sizeof decoded.name) == nullptr ||
                std::memchr(decoded.firmwareVersion, 0, sizeof decoded.firmwareVersion) == nullptr)
                __builtin_trap();
        }
    });
    return 0;
}
