#pragma once
// Character references in XML and HTML replies.

#include <cstddef>

// Number of named references known: HTML 4.01's 252 plus "apos".
constexpr size_t kNamedCharacterReferenceCount = 253;

// In place: every "&" that starts a reference ending at the next ";" becomes the UTF-8
// form of its character: "&#" decimal, "&#x" / "&#X" hexadecimal (at most 0x10FFFF), or
// one of the named references (case-sensitive). Any other "&" stays, and so do numeric
// references to 0 and to surrogates, which have no UTF-8 form. Returns the new length;
// the text stays NUL-terminated.
size_t DecodeCharacterReferences(char* text);
