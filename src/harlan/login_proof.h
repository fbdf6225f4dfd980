#pragma once
// The login proof of the control protocol: the password never travels. The device sends a
// fresh nonce when a connection opens; the client answers with an HMAC-SHA256, keyed with the
// password, over both nonces, the session counter and the user name, so a recorded login
// cannot be replayed on another connection.

#include <array>
#include <cstdint>
#include <string>

#include "harlan/control_protocol.h"

namespace harlan {

using LoginProof = std::array<uint8_t, kProofBytes>;

LoginProof MakeLoginProof(const std::string& password, const std::array<uint8_t, kNonceBytes>& deviceNonce,
                          const std::array<uint8_t, kNonceBytes>& clientNonce, uint32_t sessionCounter,
                          const std::string& user);

// Compares in constant time.
bool SameProof(const LoginProof& a, const LoginProof& b);

// Unpredictable bytes for a nonce; false when the system has none to give.
bool FillRandom(std::array<uint8_t, kNonceBytes>& nonce);

}  // namespace harlan
