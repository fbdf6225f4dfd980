#pragma once
// SHA-1 (FIPS 180-1), for the WS-Security password digest that devices demand; not used
// for anything that needs collision resistance.

#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t kSha1DigestBytes = 20;

class Sha1 {
public:
    Sha1();
    void Update(const uint8_t* bytes, size_t n);
    // The digest, words most significant byte first. The object is spent afterwards.
    std::array<uint8_t, kSha1DigestBytes> Final();

private:
    void Block(const uint8_t* block);

    uint32_t m_state[5];
    uint8_t m_pending[64];
    size_t m_pendingBytes = 0;
    uint64_t m_totalBytes = 0;
};

std::array<uint8_t, kSha1DigestBytes> Sha1Of(const uint8_t* bytes, size_t n);
