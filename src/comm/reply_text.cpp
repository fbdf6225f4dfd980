/*
 * Case-insensitive search folds only ASCII a-z to upper case and tries each start position from
 * the left, so the earliest match wins. The pointer overload wraps the view search and turns the
 * offset back into a pointer into text. StatusFromReplyText runs that search once for each table
 * phrase, in table order, and returns the status of the first phrase found anywhere in the text.
 */
#include "comm/reply_text.h"

#include <cstring>

namespace {

char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The caller must keep at + word.size() within text, because nothing is bounds-checked here.
bool MatchesAt(std::string_view text, size_t at, std::string_view word)
{
    for (size_t i = 0; i < word.size(); ++i) {
        if (UpperAscii(text[at + i]) != UpperAscii(word[i]))
            return false;
    }
    return true;
}

struct StatusPhrase {
    const char* phrase;
    int status;
};

// Table order decides when a reply holds several phrases. "HTTP/1.1 404 Not Found" matches only
// "404 Not Found" and gives 404.
constexpr StatusPhrase kStatusPhrases[] = {
    {"200 OK", 200},          {"206 Partial Content", 206}, {"301 Moved Permanently", 301},
    {"400 Bad Request", 400}, {"401 Unauthorized", 401},    {"402 Payment Required", 402},
    {"403 Forbidden", 403},   {"404 Not Found", 404},       {"501 Not Implemented", 501},
    {"503 Service", 503},     {"503 Forbidden", 503},       {"505 HTTP", 505},
};

}  // namespace

std::optional<size_t> FindNoCase(std::string_view text, std::string_view word)
{
    if (text.empty() || word.empty() || word.size() > text.size())
        return std::nullopt;
    for (size_t at = 0; at + word.size() <= text.size(); ++at) {
        if (MatchesAt(text, at, word))
            return at;
    }
    return std::nullopt;
}

const char* FindNoCase(const char* text, const char* word)
{
    if (text == nullptr || word == nullptr)
        return nullptr;
    const auto at = FindNoCase(std::string_view(text), std::string_view(word));
    return at ? text + *at : nullptr;
}

int StatusFromReplyText(std::string_view text)
{
    for (const auto& entry : kStatusPhrases) {
        if (ContainsNoCase(text, entry.phrase))
            return entry.status;
    }
    return 0;
}
