/*
 * Makes the parts of a WS-Security UsernameToken: a random nonce, the Created timestamp text and
 * the password digest. The digest is SHA-1 over the decoded nonce bytes, the created text and the
 * password, in that order, written in Base64. The header must carry the same nonce and created
 * texts that went into the digest.
 */
#include "comm/onvif_security.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "comm/base64.h"
#include "comm/sha1.h"
#include "comm/utc_time.h"
#include "platform/random_source.h"

namespace {

// A 20-byte SHA-1 digest is 28 Base64 characters, which fit with their NUL.
constexpr size_t kDigestTextSize = 32;

}  // namespace

std::array<uint8_t, kNonceBytes> NextNonce()
{
    std::array<uint8_t, kNonceBytes> nonce{};
    FillRandomBytes(nonce.data(), nonce.size());
    return nonce;
}

std::string ComputePasswordDigest(const char* password, const char* nonceText, const char* created)
{
    uint8_t nonce[kBase64DecodeOutSize] = {};
    // An absent, empty or overlong nonce text adds no bytes, so the digest covers created and
    // password alone.
    const size_t nonceLength =
        nonceText != nullptr && *nonceText != '\0' && std::strlen(nonceText) <= kBase64DecodeMaxText
            ? Base64Decode(nonceText, nonce)
            : 0;
    std::vector<uint8_t> message(nonce, nonce + nonceLength);
    for (const char* text : {created, password}) {
        if (text != nullptr)
            message.insert(message.end(), text, text + std::strlen(text));
    }
    const auto digest = Sha1Of(message.data(), message.size());
    char encoded[kDigestTextSize] = {};
    Base64Encode(digest.data(), digest.size(), encoded, sizeof encoded);
    return encoded;
}

std::string FormatCreated(int64_t millisecondsSince1970)
{
    constexpr int64_t kMsPerSecond = 1000;
    int64_t seconds = millisecondsSince1970 / kMsPerSecond;
    // Division rounds toward zero, so a negative remainder borrows one second: -1 ms gives seconds
    // -1 and 999 ms.
    int64_t milliseconds = millisecondsSince1970 % kMsPerSecond;
    if (milliseconds < 0) {
        milliseconds += kMsPerSecond;
        --seconds;
    }
    const BrokenDownUtc time = UtcFromSeconds(seconds);
    char text[64];
    // UTC with a three-digit millisecond fraction and a "Z" suffix.
    std::snprintf(text, sizeof text, "%i-%02i-%02iT%02i:%02i:%02i.%03dZ", time.year + 1900, time.month + 1, time.day,
                  time.hour, time.minute, time.second, static_cast<int>(milliseconds));
    return text;
}
