#pragma once
// The named character references of HTML 4.01 (Latin-1, symbol and special sets) and
// XML's "apos".

#include <optional>
#include <span>
#include <string_view>

struct NamedCharacterReference {
    std::string_view name;  // without "&" and ";"
    char32_t codePoint;
};

std::span<const NamedCharacterReference> NamedCharacterReferences();

// Case-sensitive look-up of a name without "&" and ";".
std::optional<char32_t> FindNamedCharacterReference(std::string_view name);

// Longest name in the table; longer candidates need no look-up.
size_t MaxNamedCharacterReferenceLength();
