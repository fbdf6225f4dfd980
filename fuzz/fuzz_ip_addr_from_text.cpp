// Address text from devices and settings, read and written back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/ip_addr.h"

namespace {

constexpr size_t kMaxInput = 256;
constexpr size_t kTextSize = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);

    IpAddr addr;
    IpAddrFromText(text.c_str(), &addr);
    char written[kTextSize];
    IpAddrToText(addr, written, sizeof(written));
    char16_t writtenWide[kTextSize];
    IpAddrToTextW(addr, writtenWide, kTextSize);

    // What is written must read back as the same address.
    IpAddr again;
    IpAddrFromText(written, &again);
    if (written[0] != 0 && !SameIpAddr(addr, again)) {
        std::abort();
    }

    // Every output size, down to one, stays terminated within the output.
    for (size_t outSize = 1; outSize <= std::strlen(written) + 1; ++outSize) {
        char cut[kTextSize];
        std::memset(cut, 'x', sizeof(cut));
        IpAddrToText(addr, cut, outSize);
        if (std::strlen(cut) >= outSize) {
            std::abort();
        }
    }

    uint8_t v4[4] = {};
    Ipv4FromText(text.c_str(), v4);
    return 0;
}
