#pragma once
// Escaping and unescaping of URL text.

#include <cstddef>
#include <string>
#include <string_view>

// Copies path into out, writing CR, LF and space as %0d, %0a, %20; everything else,
// "?", "&", "=", "/" and bytes >= 0x80 included, is copied unchanged. Cut to fit outSize.
void EscapeRequestPath(const char* path, char* out, size_t outSize);

// Which bytes PercentEncode writes as "%HH" (upper-case hex).
enum class PercentEscapes {
    AllButUnreserved,       // everything but A-Z a-z 0-9 - . _ ~ (a query value that nothing can split)
    ControlsSpacesPercent,  // bytes up to 0x20, 0x7F and "%" (a name that stays readable)
};
std::string PercentEncode(std::string_view bytes, PercentEscapes escapes);

// Produces at most *inOutCount characters into out (which holds *inOutCount + 1); a "%"
// followed by two characters that are each a hex digit, "x", "X" or "-" becomes one byte
// (HexToInt over the two), anything else is copied. *inOutCount receives the number
// produced; out is NUL-terminated. True when at least one character was produced.
bool PercentDecode(const char* text, char* out, int* inOutCount);

// Reads hexadecimal digits until any other character; "x" or "X" restarts at 0 (so a
// 0x prefix is accepted); "-" and every other character end the number.
unsigned HexToInt(const char* text);
