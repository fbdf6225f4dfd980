#pragma once
// The pieces of a WS-Security UsernameToken with a password digest.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/clock.h"

constexpr size_t kNonceBytes = 16;

// From a process-wide 64-bit Mersenne Twister that starts, on first use, from the
// wall-clock seconds of clock; one output's low byte per nonce byte.
std::array<uint8_t, kNonceBytes> NextNonce(Clock& clock = SystemClock());

// Base64 of SHA-1 over the decoded nonce, the created text and the password.
std::string ComputePasswordDigest(const char* password, const char* nonceText, const char* created);

// "2024-05-01T08:09:10.000Z"; the milliseconds are always 000.
std::string FormatCreated(int64_t secondsSince1970);
