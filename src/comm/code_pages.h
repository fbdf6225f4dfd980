#pragma once
// The one code-page API: conversions between the user interface's wide text (UTF-16 in
// char16_t) and the byte strings devices send and expect: our ANSI code page (CP1252, one
// choice for the whole system), GBK (CP936) and UTF-8. Nothing else reaches iconv.
//
// Whole texts: ConvertToUtf16 / ConvertFromUtf16 and the ToAnsi, FromAnsi, ToGbk shorthands.
//
// Fixed-size outputs follow one rule: the output is always emptied first and always
// NUL-terminated; a result that does not fit is cut and ends in "..." (AppendTruncated),
// the cut falling on a character boundary so no half character (split UTF-8 or GBK
// sequence, lone high surrogate) is left before the dots.
// `limit` guards against over-long sources; a limit <= 8 stands for "no limit".
// Unmappable characters become "?", undecodable bytes U+FFFD, as on Windows.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class CodePage {
    kAnsi,  // the one ANSI code page of the whole system: CP1252
    kGbk,   // CP936
};

// Bytes the code page cannot decode become U+FFFD, as Windows' converters do; CP1252's
// five unassigned bytes (0x81 0x8D 0x8F 0x90 0x9D) become the code points of the same
// value. Empty only when the converter itself is unavailable.
std::optional<std::u16string> ConvertToUtf16(CodePage codePage, std::string_view bytes);

// Characters the code page cannot hold (lone surrogates included) become "?", one per
// character; U+0081 U+008D U+008F U+0090 U+009D go back to CP1252's unassigned bytes.
// Empty only when the converter itself is unavailable.
std::optional<std::string> ConvertFromUtf16(CodePage codePage, std::u16string_view text);

// The whole text in our ANSI code page or in GBK, and back; empty when the converter is
// unavailable.
std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view bytes);
std::string ToGbk(std::u16string_view text);

// Appends text to the NUL-terminated dest of destSize units. When dest already fills
// destSize nothing happens; when text does not fit, the result is destSize - 1 units
// ending in "...".
void AppendTruncated(char* dest, size_t destSize, const char* text);
void AppendTruncated(char16_t* dest, size_t destSize, const char16_t* text);

// Skipped (empty result) when the text is empty, its length >= limit, or conversion fails.
void WideToAnsi(char* out, const char16_t* text, int outSize, int limit);
void AnsiToWide(char16_t* out, const char* text, int outChars, int limit);
// As above, except that only a limit of -1 stands for "no limit"; any other limit applies
// as given (so 0 skips every text).
void WideToGbk(char* out, const char16_t* text, int outSize, int limit);
// Skipped when the text is empty, its length > limit, or conversion fails.
void Utf8ToWide(char16_t* out, const char* text, int outChars, int limit);
void WideToUtf8(char* out, const char16_t* text, int outSize, int limit);

// Two-step conversions through wide text; skipped when the text is empty.
void AnsiToUtf8(char* out, const char* text, int outSize);
void GbkToUtf8(char* out, const char* text, int outSize);
// out holds kUtf8ToGbkOutSize bytes; skipped when the text is longer than 31 characters.
constexpr int kUtf8ToGbkOutSize = 32;
void Utf8ToGbk(char* out, const char* text);

// Whole-string conversion: UTF-8 when fromUtf8, else ANSI. Empty result (and false) when
// the text is empty or longer than kTextToStringMaxBytes.
constexpr size_t kTextToStringMaxBytes = 512 * 1024;
bool TextToCString(const char* text, std::u16string& outString, bool fromUtf8);

// Length of a NUL-terminated wide text.
size_t WideLength(const char16_t* text);
