/*
 * Parses the WS-Security UsernameToken out of a SOAP envelope by plain text search rather than an
 * XML parser, then recomputes its password digest and checks its Created time against the device
 * clock. FindUsernameToken finds the token and pulls its four fields with SoapElementText.
 * CheckUsernameToken then checks, in order, the username, the digest from PasswordDigestOf (which
 * decodes the nonce through Base64Decode), and the distance from SecondsFromCreated to the device
 * seconds, so the first failing step names the result. CreatedFromSeconds writes times in the form
 * SecondsFromCreated reads.
 */
#include "sim/http/ws_username_token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Caps both a token field's text and the base64 input to decode.
constexpr size_t kMaxTokenText = 256;

// A match followed by any other character is part of a longer name: looking for "Username" skips
// the start of "UsernameToken", whose next letter is 'T'.
bool IsNameEnd(char c)
{
    return c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/';
}

// EVP_DecodeBlock works on whole 4-character groups and counts 3 bytes for each group, padding
// included, so a length that is not a multiple of 4 is refused up front.
std::optional<std::vector<unsigned char>> Base64Decode(const std::string& text)
{
    if (text.empty() || text.size() > kMaxTokenText || text.size() % 4 != 0)
        return std::nullopt;
    // The input size is always enough room, since every 4 characters decode to at most 3 bytes.
    std::vector<unsigned char> out(text.size());
    int length =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return std::nullopt;
    // Takes off the bytes that padding added: "QQ==" decodes as 3 bytes, minus two '=' leaves 1.
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i)
        --length;
    out.resize(static_cast<size_t>(length));
    return out;
}

}  // namespace

// Only a match with '<' directly before it, or "prefix:" after a '<', and a name-ending character
// after it counts, so closing tags like "</Name>" are skipped. The result is the text between the
// tag's '>' and the next '<'. A self-closing tag or one without '>' gives an empty string, and
// text with no '<' after it gives none.
std::optional<std::string> SoapElementText(std::string_view xml, std::string_view localName)
{
    for (size_t at = xml.find(localName); at != std::string_view::npos; at = xml.find(localName, at + 1)) {
        const size_t end = at + localName.size();
        if (at == 0 || end >= xml.size() || !IsNameEnd(xml[end]))
            continue;
        // Either "<Name" or "<prefix:Name".
        size_t open = at - 1;
        // Walks back over the prefix to its '<'. Stopping at a name-ending character or at the
        // start leaves a non-'<', which the next check rejects.
        if (xml[open] == ':') {
            while (open > 0 && xml[open] != '<' && !IsNameEnd(xml[open]))
                --open;
        }
        if (xml[open] != '<')
            continue;
        const size_t close = xml.find('>', end);
        if (close == std::string_view::npos || xml[close - 1] == '/')
            return std::string();
        const size_t next = xml.find('<', close + 1);
        if (next == std::string_view::npos)
            return std::nullopt;
        return std::string(xml.substr(close + 1, next - close - 1));
    }
    return std::nullopt;
}

// Fields are searched from the first "UsernameToken" text onward. A field that is absent or longer
// than kMaxTokenText stays empty, and a token is still returned. Only a missing "UsernameToken"
// gives none.
std::optional<UsernameToken> FindUsernameToken(std::string_view envelope)
{
    const auto tokenAt = envelope.find("UsernameToken");
    if (tokenAt == std::string_view::npos)
        return std::nullopt;
    const std::string_view token = envelope.substr(tokenAt);
    UsernameToken result;
    // Pairs each member with its element name so one loop fills all four.
    const std::pair<std::string*, const char*> fields[] = {{&result.username, "Username"},
                                                           {&result.password, "Password"},
                                                           {&result.nonce, "Nonce"},
                                                           {&result.created, "Created"}};
    for (const auto& [out, name] : fields) {
        const auto text = SoapElementText(token, name);
        if (text && text->size() <= kMaxTokenText)
            *out = *text;
    }
    return result;
}

// The bytes hashed are the raw decoded nonce followed by the created text and the password, with
// nothing between them. An empty result is what CheckUsernameToken turns into BadDigest.
std::string PasswordDigestOf(const std::string& nonceBase64, const std::string& created, const std::string& password)
{
    const auto nonce = Base64Decode(nonceBase64);
    if (!nonce)
        return "";
    std::vector<unsigned char> message(*nonce);
    message.insert(message.end(), created.begin(), created.end());
    message.insert(message.end(), password.begin(), password.end());
    unsigned char hash[SHA_DIGEST_LENGTH];
    SHA1(message.data(), message.size(), hash);
    // A 20-byte SHA-1 hash encodes to 28 base64 characters, so 64 bytes hold them and the
    // terminating NUL.
    unsigned char encoded[64] = {};
    EVP_EncodeBlock(encoded, hash, SHA_DIGEST_LENGTH);
    return reinterpret_cast<const char*>(encoded);
}

// %n stores how many characters the six fields used and is not counted in sscanf's result, so 6
// means every field was read. Only optional fraction digits and then "Z" may follow, so a zone
// offset such as "+02:00" gives none. A second of 60 is allowed.
std::optional<int64_t> SecondsFromCreated(const std::string& created)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    if (std::sscanf(created.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                    &consumed) != 6)
        return std::nullopt;
    std::string_view rest = std::string_view(created).substr(static_cast<size_t>(consumed));
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9')
            rest.remove_prefix(1);
    }
    if (rest != "Z" || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // timegm reads the fields as UTC, where mktime would apply the local zone.
    tm utc{};
    utc.tm_year = year - 1900;
    utc.tm_mon = month - 1;
    utc.tm_mday = day;
    utc.tm_hour = hour;
    utc.tm_min = minute;
    utc.tm_sec = second;
    return static_cast<int64_t>(timegm(&utc));
}

// Always writes whole seconds with "Z", a form SecondsFromCreated accepts.
std::string CreatedFromSeconds(int64_t seconds)
{
    const time_t moment = static_cast<time_t>(seconds);
    tm utc{};
    gmtime_r(&moment, &utc);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

// The username and the digest are checked before Created is parsed, so a wrong digest reports
// BadDigest even when Created is also unreadable. The size check comes first because CRYPTO_memcmp
// compares a fixed length, and it compares in time that does not depend on where the texts differ.
TokenCheck CheckUsernameToken(const std::optional<UsernameToken>& token, const std::string& user,
                              const std::string& password, int64_t deviceSeconds, uint32_t skewSeconds)
{
    if (!token)
        return TokenCheck::Missing;
    if (token->username != user)
        return TokenCheck::UnknownUser;
    const std::string expected = PasswordDigestOf(token->nonce, token->created, password);
    if (expected.empty() || expected.size() != token->password.size() ||
        CRYPTO_memcmp(expected.data(), token->password.data(), expected.size()) != 0)
        return TokenCheck::BadDigest;
    const auto created = SecondsFromCreated(token->created);
    if (!created)
        return TokenCheck::BadCreated;
    // Created may lie ahead of or behind the device clock. With a skew of 300, a distance of 300 s
    // is Valid and 301 s is StaleCreated.
    const int64_t distance = *created > deviceSeconds ? *created - deviceSeconds : deviceSeconds - *created;
    return distance > static_cast<int64_t>(skewSeconds) ? TokenCheck::StaleCreated : TokenCheck::Valid;
}

const char* TokenCheckText(TokenCheck check)
{
    switch (check) {
    case TokenCheck::Valid:
        return "valid";
    case TokenCheck::Missing:
        return "no-security";
    case TokenCheck::UnknownUser:
        return "unknown-user";
    case TokenCheck::BadDigest:
        return "bad-digest";
    case TokenCheck::BadCreated:
        return "bad-created";
    case TokenCheck::StaleCreated:
        return "stale-created";
    }
    // Reached only by a value outside the listed enumerators.
    return "?";
}
