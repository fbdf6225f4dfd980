// ParseUrl over redirect targets and host texts from devices: every field stays terminated
// within its array.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/url_parts.h"

namespace {

constexpr size_t kMaxInput = 4096;

// memchr over all N bytes rather than strlen, so an unterminated field aborts without being read
// past its array.
template <size_t N> void CheckTerminated(const char (&field)[N])
{
    if (std::memchr(field, '\0', N) == nullptr)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    UrlParts parts;
    // The 0x5A fill leaves no NUL anywhere, so a field ParseUrl never writes fails
    // CheckTerminated.
    std::memset(&parts, 0x5A, sizeof parts);
    ParseUrl(text.c_str(), &parts);
    CheckTerminated(parts.scheme);
    CheckTerminated(parts.host);
    CheckTerminated(parts.path);
    CheckTerminated(parts.query);
    CheckTerminated(parts.fragment);
    CheckTerminated(parts.user);
    CheckTerminated(parts.password);
    CheckTerminated(parts.rest);
    // An ipv6 left at the fill's bytes is neither 0 nor 1, so an unset flag aborts too.
    if (std::strlen(parts.fragment) > static_cast<size_t>(kMaxUrlFragmentChars) || parts.port < 0 ||
        (parts.ipv6 != 0 && parts.ipv6 != 1))
        std::abort();
    // Only a crash counts here.
    IsPrivateAddress(text.c_str());
    return 0;
}
