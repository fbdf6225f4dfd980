#pragma once
// Device replies are judged by case-insensitive phrase searches on their raw text.

#include <cstddef>
#include <optional>
#include <string_view>

// Position of the first occurrence of word in text, ignoring ASCII case; none when either
// is empty or the word is longer than the text.
std::optional<size_t> FindNoCase(std::string_view text, std::string_view word);
// The same on NUL-terminated texts; either may be absent.
const char* FindNoCase(const char* text, const char* word);

inline bool ContainsNoCase(std::string_view text, std::string_view word)
{
    return FindNoCase(text, word).has_value();
}

// The HTTP status whose reason phrase the text carries ("200 OK" gives 200), or 0. A status
// number without its phrase is not recognised.
int StatusFromReplyText(std::string_view text);
