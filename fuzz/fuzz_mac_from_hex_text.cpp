// MAC address text from devices and the maintenance tool.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/ip_addr.h"

namespace {

constexpr size_t kMaxInput = 1024;
constexpr size_t kMacBufferSize = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    uint8_t mac[kMacBufferSize];
    MacFromHexText(text.c_str(), mac);
    // 0xFFFFFFFFFFFF is six bytes of 0xFF, the largest 48-bit value; a larger number would hold
    // bits beyond a MAC's six bytes, whatever text was read.
    if (MacToNumber(mac) > 0xFFFFFFFFFFFFu) {
        std::abort();
    }
    return 0;
}
