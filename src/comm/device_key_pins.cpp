/*
 * Holds the installed pin store in one process-wide atomic pointer and turns a PEM certificate
 * into the pin text libcurl compares. The certificate is parsed, its public key is DER-encoded and
 * hashed with SHA-256, and the digest is Base64-encoded behind "sha256//".
 */
#include "comm/device_key_pins.h"

#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <atomic>
#include <climits>
#include <memory>

#include "comm/base64.h"

namespace {

// Atomic so transfer threads can read it while another thread installs or removes pins; the
// pointer does not own the pins.
std::atomic<DeviceKeyPins*> g_pins{nullptr};

constexpr size_t kPinTextSize = 64;  // Base64 of 32 bytes is 44 characters

}  // namespace

void InstallDeviceKeyPins(DeviceKeyPins* pins)
{
    g_pins = pins;
}

DeviceKeyPins* InstalledDeviceKeyPins()
{
    return g_pins;
}

std::optional<std::string> PublicKeyPinOfPem(std::string_view pemCertificate)
{
    // BIO_new_mem_buf takes an int length, so larger input is refused before the cast.
    if (pemCertificate.empty() || pemCertificate.size() > INT_MAX)
        return std::nullopt;
    const std::unique_ptr<BIO, decltype(&BIO_free)> input(
        BIO_new_mem_buf(pemCertificate.data(), static_cast<int>(pemCertificate.size())), &BIO_free);
    if (!input)
        return std::nullopt;
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(
        PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr), &X509_free);
    if (!certificate)
        return std::nullopt;
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), &der);
    if (length <= 0)
        return std::nullopt;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<size_t>(length), digest);
    // i2d_X509_PUBKEY allocated der; it is freed once the digest is taken, before any later
    // return.
    OPENSSL_free(der);
    char text[kPinTextSize] = {};
    // Any nonzero result from Base64Encode counts as failure.
    if (Base64Encode(digest, sizeof digest, text, sizeof text) != 0)
        return std::nullopt;
    return std::string("sha256//") + text;
}
