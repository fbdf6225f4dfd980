/*
 * Standard-alphabet Base64 in two forms: free functions that work in caller buffers, and
 * CBase64Coder, which keeps both sides in its own zero-filled, growable arrays. Both encoders
 * share the same three-bytes-to-four-characters split. The coder's Encode also stores the input as
 * its decoded side, and its Decode stores the filtered text as its encoded side, so after either
 * call both getters describe the same conversion.
 */
#include "comm/base64.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr int kNotInAlphabet = -1;
constexpr uint32_t kCapacityStep = 4096;
constexpr uint32_t kCapacityLowBits = kCapacityStep - 1;
// Larger inputs would overflow the 32-bit capacity arithmetic.
constexpr uint32_t kMaxCoderInput = (UINT32_MAX - kCapacityStep) / 2;

int SextetOf(char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return kNotInAlphabet;
}

size_t EncodedSize(size_t n)
{
    // Four characters per started group of three: n = 4 gives 8, so Base64Encode needs an outSize
    // of at least 9.
    return (n + 2) / 3 * 4;
}

void EncodeBlock(const uint8_t* in, size_t count, char* out)
{
    const uint8_t b0 = in[0];
    const uint8_t b1 = count > 1 ? in[1] : 0;
    const uint8_t b2 = count > 2 ? in[2] : 0;
    out[0] = kAlphabet[b0 >> 2];
    out[1] = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    out[2] = count > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : kPad;
    out[3] = count > 2 ? kAlphabet[b2 & 63] : kPad;
}

uint32_t CapacityFor(uint32_t size)
{
    // Rounds down to a multiple of 4096 and adds one step, so the result always exceeds size (5000
    // gives 8192, 4096 gives 8192, 0 gives 4096), which leaves room for a terminating zero.
    return (size & ~kCapacityLowBits) + kCapacityStep;
}

}  // namespace

int Base64Encode(const uint8_t* bytes, size_t n, char* out, size_t outSize)
{
    if (out == nullptr || (bytes == nullptr && n > 0) || outSize < EncodedSize(n) + 1) {
        return 1;
    }
    for (size_t i = 0; i < n; i += 3) {
        EncodeBlock(bytes + i, std::min<size_t>(3, n - i), out);
        out += 4;
    }
    *out = 0;
    return 0;
}

size_t Base64Decode(const char* text, uint8_t* out)
{
    if (out == nullptr) {
        return 0;
    }
    std::fill_n(out, kBase64DecodeOutSize, 0);
    if (text == nullptr) {
        return 0;
    }
    // strnlen reads at most 170 characters, enough to tell an over-long text from a 169-character
    // one. The 127-byte output fits the longest text: 169 * 6 = 1014 bits give 126 bytes, plus the
    // terminator.
    const size_t length = strnlen(text, kBase64DecodeMaxText + 1);
    if (length == 0 || length > kBase64DecodeMaxText) {
        return 0;
    }
    uint32_t bits = 0;
    int bitCount = 0;
    size_t produced = 0;
    for (size_t i = 0; i < length; ++i) {
        // The top bit is dropped before the lookup, and '=' is skipped wherever it appears, not
        // only at the end.
        const char c = static_cast<char>(text[i] & 0x7F);
        if (c == kPad) {
            continue;
        }
        const int sextet = SextetOf(c);
        if (sextet == kNotInAlphabet) {
            // The output is cleared again, so a rejected text leaves no partial bytes.
            std::fill_n(out, kBase64DecodeOutSize, 0);
            return 0;
        }
        // Bits enter six at a time, and a byte leaves whenever eight are held. For "TWE=", T and W
        // give 77 ('M'), E gives 97 ('a'), '=' is skipped, and 2 is returned. Fewer than eight
        // leftover bits are dropped.
        bits = ((bits << 6) | static_cast<uint32_t>(sextet)) & 0xFFFFFF;
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out[produced++] = static_cast<uint8_t>(bits >> bitCount);
        }
    }
    out[produced] = 0;
    return produced;
}

void Base64EncodeText(const char* text, char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0) {
        return;
    }
    out[0] = 0;
    if (text == nullptr) {
        return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const size_t n = strlen(text);
    size_t written = 0;
    // Only whole groups are written: a cut group would no longer decode to a prefix.
    for (size_t i = 0; i < n && written + 4 < outSize; i += 3) {
        EncodeBlock(bytes + i, std::min<size_t>(3, n - i), out + written);
        written += 4;
        out[written] = 0;
    }
}

CBase64Coder::~CBase64Coder() = default;

void CBase64Coder::EncodeText(const char* text)
{
    if (text == nullptr) {
        return;
    }
    Encode(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(strnlen(text, kMaxCoderInput)));
}

void CBase64Coder::Encode(const uint8_t* bytes, uint32_t n)
{
    if ((bytes == nullptr && n > 0) || n > kMaxCoderInput) {
        return;
    }
    SetDecoded(bytes, n);
    // Twice n, together with CapacityFor's rounding, always leaves room for ceil(n / 3) * 4
    // characters and a terminator.
    AllocEncoded(n * 2);
    char* out = m_encoded.get();
    uint32_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // The fourth byte tells EncodeGroup how many of the three bytes are real; a full group
        // carries 3.
        const uint8_t group[4] = {bytes[i], bytes[i + 1], bytes[i + 2], 3};
        EncodeGroup(group, out + m_encodedLength);
        m_encodedLength += 4;
    }
    if (i < n) {
        const uint32_t rest = n - i;
        // Missing bytes are zero, so the split gets no stray bits. A rest of 1 ends in "==" and a
        // rest of 2 ends in "=".
        const uint8_t group[4] = {bytes[i], rest > 1 ? bytes[i + 1] : uint8_t{0}, 0, static_cast<uint8_t>(rest)};
        EncodeGroup(group, out + m_encodedLength);
        m_encodedLength += 4;
    }
}

void CBase64Coder::DecodeText(const char* text)
{
    if (text == nullptr) {
        return;
    }
    Decode(text, static_cast<uint32_t>(strnlen(text, kMaxCoderInput)));
}

void CBase64Coder::Decode(const char* text, uint32_t n)
{
    if ((text == nullptr && n > 0) || n > kMaxCoderInput) {
        return;
    }
    SetEncodedFiltered(text, n);
    // The decoded side is sized from the raw length n, more than the 3 bytes per 4 characters that
    // decoding can produce.
    AllocDecoded(n);
    const char* in = m_encoded.get();
    uint8_t* out = m_decoded.get();
    uint8_t sextets[4] = {};
    int filled = 0;
    // Decoding ends at the padding or at the first character outside the alphabet.
    for (uint32_t i = 0; i < m_encodedLength; ++i) {
        const int sextet = SextetOf(in[i]);
        if (sextet == kNotInAlphabet) {
            break;
        }
        sextets[filled++] = static_cast<uint8_t>(sextet);
        if (filled == 4) {
            DecodeGroup(sextets, out + m_decodedLength);
            m_decodedLength += 3;
            filled = 0;
        }
    }
    // A tail of 2 sextets yields 1 byte and a tail of 3 yields 2. A lone sextet carries fewer than
    // 8 bits and is dropped.
    if (filled >= 2) {
        std::fill(sextets + filled, sextets + 4, uint8_t{0});
        uint8_t bytes[3];
        DecodeGroup(sextets, bytes);
        const auto count = static_cast<uint32_t>(filled - 1);
        std::copy_n(bytes, count, out + m_decodedLength);
        m_decodedLength += count;
    }
}

const uint8_t* CBase64Coder::GetDecoded() const
{
    static const uint8_t kNone[1] = {0};
    return m_decoded ? m_decoded.get() : kNone;
}

const char* CBase64Coder::GetEncoded() const
{
    return m_encoded ? m_encoded.get() : "";
}

uint32_t CBase64Coder::GetDecodedLength() const
{
    return m_decodedLength;
}

uint32_t CBase64Coder::GetEncodedLength() const
{
    return m_encodedLength;
}

void CBase64Coder::AllocEncoded(uint32_t size)
{
    // The array is reallocated only when it must grow; otherwise it is reused, zeroed in full, and
    // its length reset.
    if (m_encodedCapacity < size || !m_encoded) {
        m_encodedCapacity = CapacityFor(size);
        m_encoded = std::make_unique<char[]>(m_encodedCapacity);
    }
    std::fill_n(m_encoded.get(), m_encodedCapacity, 0);
    m_encodedLength = 0;
}

void CBase64Coder::AllocDecoded(uint32_t size)
{
    if (m_decodedCapacity < size || !m_decoded) {
        m_decodedCapacity = CapacityFor(size);
        m_decoded = std::make_unique<uint8_t[]>(m_decodedCapacity);
    }
    std::fill_n(m_decoded.get(), m_decodedCapacity, 0);
    m_decodedLength = 0;
}

void CBase64Coder::SetEncodedFiltered(const char* text, uint32_t n)
{
    AllocEncoded(n);
    // Skipped characters are dropped here, so the encoded length counts only the kept characters.
    for (uint32_t i = 0; i < n; ++i) {
        if (!IsSkippable(text[i])) {
            m_encoded[m_encodedLength++] = text[i];
        }
    }
}

void CBase64Coder::SetDecoded(const uint8_t* bytes, uint32_t n)
{
    AllocDecoded(n);
    if (n > 0) {
        std::copy_n(bytes, n, m_decoded.get());
    }
    m_decodedLength = n;
}

void CBase64Coder::EncodeGroup(const uint8_t* group, char* out) const
{
    uint8_t sextets[4];
    Split3To4(group, sextets);
    for (int i = 0; i < 4; ++i) {
        out[i] = kAlphabet[sextets[i]];
    }
    // All four sextets are mapped first; padding then overwrites the positions past the real
    // bytes.
    const uint8_t count = group[3];
    if (count == 1) {
        out[2] = kPad;
        out[3] = kPad;
    } else if (count == 2) {
        out[3] = kPad;
    }
}

void CBase64Coder::DecodeGroup(const uint8_t* sextets, uint8_t* out) const
{
    Join4To3(sextets, out);
}

void CBase64Coder::Split3To4(const uint8_t* in3, uint8_t* out4) const
{
    out4[0] = static_cast<uint8_t>(in3[0] >> 2);
    out4[1] = static_cast<uint8_t>(((in3[0] & 3) << 4) | (in3[1] >> 4));
    out4[2] = static_cast<uint8_t>(((in3[1] & 15) << 2) | (in3[2] >> 6));
    out4[3] = static_cast<uint8_t>(in3[2] & 63);
}

void CBase64Coder::Join4To3(const uint8_t* in4, uint8_t* out3) const
{
    out3[0] = static_cast<uint8_t>((in4[0] << 2) | (in4[1] >> 4));
    out3[1] = static_cast<uint8_t>((in4[1] << 4) | (in4[2] >> 2));
    out3[2] = static_cast<uint8_t>((in4[2] << 6) | in4[3]);
}

bool CBase64Coder::IsSkippable(char c) const
{
    // Codes 7 to 13 (BEL through CR, including tab and the line breaks) and space.
    return (c >= 7 && c <= 13) || c == ' ';
}
