#pragma once
// UTF-8 and UTF-16 by hand: the conversion is fixed by Unicode, so it needs no converter.

#include <cstddef>
#include <string>
#include <string_view>

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char16_t kReplacementCharacter = 0xFFFD;
constexpr size_t kMaxUtf8Bytes = 4;

bool IsSurrogate(char32_t codePoint);

constexpr bool IsHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool IsLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// At most maxUnits UTF-16 units, never ending in the first half of a pair.
std::u16string CutUnits(std::u16string_view text, size_t maxUnits);

// At most maxBytes of UTF-8, never ending inside a character.
std::string CutUtf8(std::string text, size_t maxBytes);

// Writes the UTF-8 form of a code point (not a surrogate, at most kMaxCodePoint) into out,
// which holds kMaxUtf8Bytes, and returns its length; 0 for a value that has none.
size_t EncodeUtf8(char32_t codePoint, char* out);

// Every maximal invalid subsequence becomes one U+FFFD, as the Unicode standard recommends.
std::u16string Utf8ToUtf16(std::string_view bytes);
// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
