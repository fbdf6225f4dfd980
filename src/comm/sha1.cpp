/*
 * Update buffers bytes into 64-byte blocks and compresses each full block into the five-word state
 * through Block's 80 rounds. Final feeds the padding and length through Update itself, so they
 * complete blocks the same way data does, then reads the state out big-endian. Sha1Of is the
 * one-shot form.
 */
#include "comm/sha1.h"

#include <algorithm>
#include <cstring>

namespace {

// Callers pass 1, 5 and 30. The count must stay within 1..31, because a shift by 32 is undefined
// for a 32-bit value.
uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

uint32_t BigEndianWord(const uint8_t* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

}  // namespace

Sha1::Sha1() : m_state{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u}, m_pending{}
{
}

void Sha1::Block(const uint8_t* block)
{
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = BigEndianWord(block + 4 * i);
    // The 16 message words are expanded to 80, each from four earlier words rotated left by one.
    for (int i = 16; i < 80; ++i)
        w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3], e = m_state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f = 0;
        uint32_t k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t next = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
    m_state[4] += e;
}

void Sha1::Update(const uint8_t* bytes, size_t n)
{
    m_totalBytes += n;
    while (n > 0) {
        // take never exceeds the room left in the block. For example, with 60 bytes pending and 10
        // new bytes, 4 complete the block, which is compressed, and the other 6 start the next
        // block.
        const size_t take = std::min(n, sizeof m_pending - m_pendingBytes);
        std::memcpy(m_pending + m_pendingBytes, bytes, take);
        m_pendingBytes += take;
        bytes += take;
        n -= take;
        if (m_pendingBytes == sizeof m_pending) {
            Block(m_pending);
            m_pendingBytes = 0;
        }
    }
}

std::array<uint8_t, kSha1DigestBytes> Sha1::Final()
{
    // The bit length is captured before padding, because the padding goes through Update, which
    // also adds to m_totalBytes.
    const uint64_t bits = m_totalBytes * 8;
    const uint8_t one = 0x80;
    Update(&one, 1);
    const uint8_t zero = 0;
    // Zeros continue until 56 bytes are pending, leaving room for the 8-byte length. For a 56-byte
    // message, the 0x80 byte makes 57 pending, 7 zeros complete that block, and 56 more zeros fill
    // the next.
    while (m_pendingBytes != 56)
        Update(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    // These 8 bytes bring the count to 64, so this call compresses the last block and leaves
    // nothing pending.
    Update(length, sizeof length);
    std::array<uint8_t, kSha1DigestBytes> digest{};
    for (int word = 0; word < 5; ++word) {
        for (int i = 0; i < 4; ++i)
            digest[static_cast<size_t>(4 * word + i)] = static_cast<uint8_t>(m_state[word] >> (24 - 8 * i));
    }
    return digest;
}

std::array<uint8_t, kSha1DigestBytes> Sha1Of(const uint8_t* bytes, size_t n)
{
    Sha1 sha;
    sha.Update(bytes, n);
    return sha.Final();
}
