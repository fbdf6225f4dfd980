#pragma once
// Byte code pages to and from UTF-16 through the C library's converters. The rest of the
// code reaches code pages only through these two functions.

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
