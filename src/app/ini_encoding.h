#pragma once
// The byte forms an INI file may take. Language files come as UTF-8 (with or without byte-order
// mark) or as UTF-16 with byte-order mark; the INI code works on the UTF-8 form, and a file
// that is written back keeps the form it had. Files without a mark are taken byte for byte, so
// ANSI values pass through untouched.

#include <string>
#include <string_view>

enum class IniEncoding { Plain, Utf8Bom, Utf16Le, Utf16Be };

struct DecodedIniText {
    std::string text;  // UTF-8 (or the file's own bytes when it had no mark)
    IniEncoding encoding = IniEncoding::Plain;
};

DecodedIniText DecodeIniBytes(std::string_view bytes);
std::string EncodeIniText(std::string_view text, IniEncoding encoding);
