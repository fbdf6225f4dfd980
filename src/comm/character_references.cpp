#include "comm/character_references.h"

#include <cstring>
#include <optional>
#include <string_view>

#include "comm/named_character_references.h"
#include "comm/utf8.h"

namespace {

std::optional<char32_t> ParseNumber(std::string_view digits, unsigned base)
{
    if (digits.empty()) {
        return std::nullopt;
    }
    char32_t value = 0;
    for (const char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * base + digit;
        if (value > kMaxCodePoint) {
            return std::nullopt;
        }
    }
    return value;
}

// body is the text between "&" and ";". Numeric references to 0 and to surrogates have
// no UTF-8 form (0 would also cut the text short) and stay as written.
std::optional<char32_t> ResolveReference(std::string_view body)
{
    if (body.empty()) {
        return std::nullopt;
    }
    if (body[0] != '#') {
        return FindNamedCharacterReference(body);
    }
    body.remove_prefix(1);
    std::optional<char32_t> value;
    if (!body.empty() && (body[0] == 'x' || body[0] == 'X')) {
        value = ParseNumber(body.substr(1), 16);
    } else {
        value = ParseNumber(body, 10);
    }
    if (!value || *value == 0 || IsSurrogate(*value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

size_t DecodeCharacterReferences(char* text)
{
    if (text == nullptr) {
        return 0;
    }
    const size_t length = strlen(text);
    size_t read = 0;
    size_t written = 0;
    // Where the next ";" at or after `read` is; found again only once passed, so a text full
    // of "&" without ";" stays linear.
    const char* semicolon = nullptr;
    while (read < length) {
        if (text[read] == '&') {
            if (semicolon == nullptr || semicolon <= text + read) {
                semicolon = static_cast<const char*>(memchr(text + read, ';', length - read));
                if (semicolon == nullptr) {
                    semicolon = text + length;
                }
            }
            const size_t end = static_cast<size_t>(semicolon - text);
            if (end < length) {
                const std::string_view body(text + read + 1, end - read - 1);
                if (const auto codePoint = ResolveReference(body)) {
                    // Every reference is at least as long as its UTF-8 form, so the
                    // decoded bytes never overtake the text still to be read.
                    char bytes[kMaxUtf8Bytes];
                    const size_t count = EncodeUtf8(*codePoint, bytes);
                    memcpy(text + written, bytes, count);
                    written += count;
                    read = end + 1;
                    continue;
                }
            }
        }
        text[written++] = text[read++];
    }
    text[written] = 0;
    return written;
}
