/*
 * Builds the login proof by writing a fixed label, the device nonce, the client nonce, the session
 * counter and the user name one after another through WireWriter, then taking HMAC-SHA256 of those
 * bytes keyed with the password. SameProof compares two proofs in constant time, and FillRandom
 * fills a nonce from OpenSSL's random generator.
 */
#include "harlan/login_proof.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "harlan/wire_bytes.h"

namespace harlan {

namespace {

constexpr char kProofLabel[] = "HNC1 login";

}  // namespace

LoginProof MakeLoginProof(const std::string& password, const std::array<uint8_t, kNonceBytes>& deviceNonce,
                          const std::array<uint8_t, kNonceBytes>& clientNonce, uint32_t sessionCounter,
                          const std::string& user)
{
    WireWriter message;
    // Subtracting one leaves out the label's terminating NUL, so only its characters go into the
    // message.
    message.Bytes(std::span(reinterpret_cast<const uint8_t*>(kProofLabel), sizeof kProofLabel - 1));
    message.Bytes(deviceNonce);
    message.Bytes(clientNonce);
    message.U32(sessionCounter);
    // The user name has no length prefix; every field before it has a fixed size, so the message
    // still splits one way only.
    message.Bytes(std::span(reinterpret_cast<const uint8_t*>(user.data()), user.size()));
    const std::vector<uint8_t> bytes = message.Take();
    LoginProof proof{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), password.data(), static_cast<int>(password.size()), bytes.data(), bytes.size(), proof.data(),
         &length);
    return proof;
}

bool SameProof(const LoginProof& a, const LoginProof& b)
{
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool FillRandom(std::array<uint8_t, kNonceBytes>& nonce)
{
    // RAND_bytes returns 1 only on success, so any other result is reported as false.
    return RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) == 1;
}

}  // namespace harlan
