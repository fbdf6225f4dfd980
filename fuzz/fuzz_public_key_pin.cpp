// The key pin reader over the certificate a device shows at an HTTPS contact (the PEM text
// libcurl hands over): whatever it takes, a pin is "sha256//" and the Base64 of 32 bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comm/device_key_pins.h"

namespace {

constexpr std::string_view kPinPrefix = "sha256//";
constexpr size_t kPinBase64Chars = 44;
// A device's certificate chain text is a few kilobytes.
constexpr size_t kMaxCertificateBytes = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxCertificateBytes)
        return 0;
    const auto pin = PublicKeyPinOfPem(std::string_view(reinterpret_cast<const char*>(data), size));
    if (pin &&
        (pin->size() != kPinPrefix.size() + kPinBase64Chars || pin->compare(0, kPinPrefix.size(), kPinPrefix) != 0))
        std::abort();
    return 0;
}
