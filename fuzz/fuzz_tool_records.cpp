// The maintenance tool's payload records as a peer may send them: each decoder takes any bytes,
// and whatever it decodes encodes back to a record it decodes the same.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/tool_records.h"

namespace {

template <typename Decode, typename Encode> void RoundTrip(std::span<const uint8_t> bytes, Decode decode, Encode encode)
{
    const auto first = decode(bytes);
    if (!first)
        return;
    const auto encoded = encode(*first);
    const auto second = decode(encoded);
    if (!second || encode(*second) != encoded)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    RoundTrip(bytes, DecodeToolJob, EncodeToolJob);
    RoundTrip(bytes, DecodeToolResult, EncodeToolResult);
    RoundTrip(bytes, DecodeToolDeviceInfo, EncodeToolDeviceInfo);
    // The first bytes of a longer input as each record, so that every size is tried.
    for (const size_t recordSize :
         {tool_result_layout::kSize, tool_device_info_layout::kSize, tool_job_layout::kSize}) {
        if (size >= recordSize) {
            RoundTrip(bytes.first(recordSize), DecodeToolJob, EncodeToolJob);
            RoundTrip(bytes.first(recordSize), DecodeToolResult, EncodeToolResult);
            RoundTrip(bytes.first(recordSize), DecodeToolDeviceInfo, EncodeToolDeviceInfo);
        }
    }
    return 0;
}
