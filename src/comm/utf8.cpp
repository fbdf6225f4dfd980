/*
 * Converts between UTF-8 bytes and UTF-16 units by bit arithmetic, and cuts texts of either form
 * to a length without splitting a character. Utf8ToUtf16 checks each lead byte with ReadLeadByte,
 * whose second-byte bounds reject bad sequences before any decoding. It then gathers the
 * continuation bits and emits one or two units through AppendUtf16. Utf16ToUtf8 joins surrogate
 * pairs into a code point and writes it with EncodeUtf8 into a small stack buffer. No state is
 * kept between calls.
 */
#include "comm/utf8.h"

#include <algorithm>
#include <cstdint>

namespace {

void AppendUtf16(std::u16string& out, char32_t codePoint)
{
    // Below U+10000 a code point fits in one unit. Utf8ToUtf16 never passes a surrogate value
    // here, because the bounds for ED exclude them.
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // Example: U+1F600 gives offset 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the low
    // unit is 0xDC00 + 0x200 = 0xDE00.
    const char32_t offset = codePoint - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

// The bounds of the second byte narrow for some lead bytes, which rules out overlong
// forms, surrogates and values above U+10FFFF without decoding them first.
struct LeadByte {
    // Number of continuation bytes that follow, 1 to 3.
    int continuationCount;
    // Allowed range of the first continuation byte only; later ones are always checked against
    // 0x80-0xBF.
    unsigned char secondLow;
    unsigned char secondHigh;
    // Payload bits of the lead byte, shifted left by 6 for each continuation byte.
    char32_t initialBits;
};

// Returns false for continuation bytes 0x80-0xBF, the overlong leads C0 and C1, and F5-FF; each of
// these becomes one U+FFFD.
bool ReadLeadByte(unsigned char byte, LeadByte& lead)
{
    if (byte >= 0xC2 && byte <= 0xDF) {
        lead = {1, 0x80, 0xBF, byte & 0x1Fu};
    } else if (byte == 0xE0) {
        // A second byte below A0 after E0 would be an overlong three-byte form, so the range
        // starts at A0 and no payload bits remain.
        lead = {2, 0xA0, 0xBF, 0};
    } else if (byte == 0xED) {
        // Second bytes A0-BF after ED would encode D800-DFFF, the surrogates, so only 80-9F is
        // allowed.
        lead = {2, 0x80, 0x9F, 0x0D};
    } else if (byte >= 0xE1 && byte <= 0xEF) {
        lead = {2, 0x80, 0xBF, byte & 0x0Fu};
    } else if (byte == 0xF0) {
        lead = {3, 0x90, 0xBF, 0};
    } else if (byte >= 0xF1 && byte <= 0xF3) {
        lead = {3, 0x80, 0xBF, byte & 0x07u};
    } else if (byte == 0xF4) {
        // A second byte above 8F after F4 would encode a value above U+10FFFF.
        lead = {3, 0x80, 0x8F, 4};
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool IsSurrogate(char32_t codePoint)
{
    return codePoint >= 0xD800 && codePoint <= 0xDFFF;
}

size_t EncodeUtf8(char32_t codePoint, char* out)
{
    if (codePoint > kMaxCodePoint || IsSurrogate(codePoint)) {
        return 0;
    }
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    // Example: U+1F600 is written as F0 9F 98 80.
    out[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    out[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

std::u16string Utf8ToUtf16(std::string_view bytes)
{
    std::u16string out;
    // Each input byte yields at most one unit, so the byte count is an upper bound on the output.
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i++]);
        if (byte < 0x80) {
            out.push_back(byte);
            continue;
        }
        LeadByte lead{};
        if (!ReadLeadByte(byte, lead)) {
            out.push_back(kReplacementCharacter);
            continue;
        }
        char32_t codePoint = lead.initialBits;
        bool complete = true;
        // A continuation byte that fails is not consumed, so it is read again as the next lead.
        // Example: E2 82 41 gives one U+FFFD for E2 82, then 'A'.
        for (int k = 0; k < lead.continuationCount; ++k) {
            const unsigned char low = k == 0 ? lead.secondLow : 0x80;
            const unsigned char high = k == 0 ? lead.secondHigh : 0xBF;
            if (i >= bytes.size()) {
                complete = false;
                break;
            }
            const auto next = static_cast<unsigned char>(bytes[i]);
            if (next < low || next > high) {
                complete = false;
                break;
            }
            codePoint = (codePoint << 6) | (next & 0x3Fu);
            ++i;
        }
        if (complete) {
            AppendUtf16(out, codePoint);
        } else {
            out.push_back(kReplacementCharacter);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // One unit gives at most 3 bytes, and a pair's 4 bytes come from two units, so three bytes per
    // unit is an upper bound.
    out.reserve(text.size() * 3);
    char buffer[kMaxUtf8Bytes];
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i];
        if (IsHighSurrogate(codePoint) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (IsSurrogate(codePoint)) {
            codePoint = kReplacementCharacter;
        }
        // EncodeUtf8 cannot return 0 here, because every value is at most U+10FFFF and every
        // surrogate has been joined or replaced.
        out.append(buffer, EncodeUtf8(codePoint, buffer));
    }
    return out;
}

std::u16string CutUnits(std::u16string_view text, size_t maxUnits)
{
    size_t n = std::min(text.size(), maxUnits);
    // A trailing high surrogate is dropped only when the text was actually cut, so an uncut input
    // keeps its last unit.
    if (n < text.size() && n > 0 && IsHighSurrogate(text[n - 1]))
        --n;
    return std::u16string(text.substr(0, n));
}

std::string CutUtf8(std::string text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t n = maxBytes;
    // text[n] is the first byte removed; it exists because the text is longer than maxBytes. While
    // that byte is a continuation byte, n steps back to the lead byte of its character, which is
    // dropped as well. Example: C3 A9 with maxBytes 1 gives an empty text.
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80)
        --n;
    text.resize(n);
    return text;
}
