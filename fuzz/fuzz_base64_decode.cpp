// Base64 decoding: the fixed-size decoder and the growable coder, with encode round trips.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/base64.h"

namespace {

// Longer inputs return at once, bounding each run's time.
constexpr size_t kMaxInput = 16 * 1024;

void CheckRoundTrip(const uint8_t* bytes, size_t n)
{
    CBase64Coder encoder;
    encoder.Encode(bytes, static_cast<uint32_t>(n));
    // Equal lengths mean the encoded text ends in its NUL exactly at the reported length, with no
    // NUL inside.
    if (std::strlen(encoder.GetEncoded()) != encoder.GetEncodedLength()) {
        std::abort();
    }
    CBase64Coder decoder;
    decoder.DecodeText(encoder.GetEncoded());
    if (decoder.GetDecodedLength() != n || (n > 0 && std::memcmp(decoder.GetDecoded(), bytes, n) != 0)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);

    uint8_t out[kBase64DecodeOutSize];
    const size_t length = Base64Decode(text.c_str(), out);
    // The decoded bytes must leave room in out for a terminator, and out[length] must hold it.
    if (length >= kBase64DecodeOutSize || out[length] != 0) {
        std::abort();
    }

    CBase64Coder coder;
    coder.DecodeText(text.c_str());
    // DecodeText gets the text as a C string; Decode gets every byte with its count, NULs
    // included.
    coder.Decode(text.data(), static_cast<uint32_t>(text.size()));

    CheckRoundTrip(data, size);

    char encoded[kBase64DecodeOutSize * 2];
    Base64EncodeText(text.c_str(), encoded, sizeof(encoded));
    return 0;
}
