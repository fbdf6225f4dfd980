#pragma once
// The pieces of a WS-Security UsernameToken with a password digest.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kNonceBytes = 16;

// From the operating system's random source. Devices refuse a token whose nonce they have seen,
// so two programs started in the same second must never send the same one, and an onlooker
// must not be able to guess the next.
std::array<uint8_t, kNonceBytes> NextNonce();

// Base64 of SHA-1 over the decoded nonce, the created text and the password.
std::string ComputePasswordDigest(const char* password, const char* nonceText, const char* created);

// "2024-05-01T08:09:10.123Z". Tokens made within one second differ in their milliseconds too,
// for devices that take Nonce and Created together as the token's identity.
std::string FormatCreated(int64_t millisecondsSince1970);
