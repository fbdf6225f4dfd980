/*
 * Builds Basic and Digest challenges and checks an Authorization header against one expected user
 * and password. It uses OpenSSL for MD5, Base64, random nonces and a constant-time comparison.
 * CheckAuthorization splits the header at its first space into a scheme word and the rest. Digest
 * parameters are parsed by DigestParameters before the expected response hash is recomputed and
 * compared. AuthorizationKind and BasicUserOf only read a header for the record and check nothing.
 */
#include "sim/http/http_auth_check.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Anything longer than this is refused as BadCredentials before parsing, and BasicUserOf returns
// empty for Base64 text longer than this.
constexpr size_t kMaxAuthorization = 4096;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Hex(const unsigned char* bytes, size_t size)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

std::string Md5Hex(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // EVP_Digest stores the digest length in size, 16 bytes for MD5, so Hex returns 32 lowercase
    // digits.
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    return Hex(digest, size);
}

std::string Base64(const std::string& text)
{
    // Four output characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes; 5 input bytes need 4*2+1 = 9. The return builds the string up to
    // that NUL.
    std::vector<unsigned char> out(4 * ((text.size() + 2) / 3) + 1);
    EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    return reinterpret_cast<const char*>(out.data());
}

bool SameText(const std::string& a, const std::string& b)
{
    // Sizes are compared first because CRYPTO_memcmp reads a fixed count from both strings; its
    // time does not depend on where the bytes differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// key=value or key="value" pairs after the scheme word.
std::map<std::string, std::string> DigestParameters(const std::string& text)
{
    std::map<std::string, std::string> result;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ','))
            ++at;
        const size_t equals = text.find('=', at);
        // When no '=' follows, parsing stops and the text left over is dropped.
        if (equals == std::string::npos)
            break;
        // Keys are lowercased so that "Username" and "username" both match; values keep their
        // case, and a repeated key keeps its last value.
        const std::string key = Lower(text.substr(at, equals - at));
        at = equals + 1;
        std::string value;
        if (at < text.size() && text[at] == '"') {
            const size_t close = text.find('"', at + 1);
            // An unclosed quote ends parsing, keeping the pairs read before it.
            if (close == std::string::npos)
                break;
            value = text.substr(at + 1, close - at - 1);
            at = close + 1;
        } else {
            // An unquoted value runs to the next comma or to the end; at stays on the comma, and
            // the next pass skips it.
            const size_t comma = text.find(',', at);
            value = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
            at = comma == std::string::npos ? text.size() : comma;
        }
        result[key] = value;
    }
    return result;
}

AuthCheck CheckDigest(const std::string& parameters, const HttpCredentials& expected, const std::string& realm,
                      const std::string& nonce, const std::string& method)
{
    auto p = DigestParameters(parameters);
    // operator[] inserts an empty string for any absent key, so a missing parameter compares as
    // empty. The uri only has to be present; it is not compared with the request target.
    if (p["username"] != expected.user || p["realm"] != realm || p["nonce"] != nonce || p["uri"].empty())
        return AuthCheck::BadCredentials;
    const std::string ha1 = Md5Hex(expected.user + ":" + realm + ":" + expected.password);
    const std::string ha2 = Md5Hex(method + ":" + p["uri"]);
    // Without qop the response is MD5(HA1:nonce:HA2). With qop, nc, cnonce and qop are hashed in
    // exactly as the client sent them.
    const std::string wanted =
        p["qop"].empty() ? Md5Hex(ha1 + ":" + nonce + ":" + ha2)
                         : Md5Hex(ha1 + ":" + nonce + ":" + p["nc"] + ":" + p["cnonce"] + ":" + p["qop"] + ":" + ha2);
    // The client's hex is lowercased because Md5Hex always produces lowercase digits.
    return SameText(Lower(p["response"]), wanted) ? AuthCheck::Passed : AuthCheck::BadCredentials;
}

}  // namespace

std::string AuthChallenge(HttpAuthScheme scheme, const std::string& realm, const std::string& nonce)
{
    if (scheme == HttpAuthScheme::Digest)
        return "Digest realm=\"" + realm + "\", qop=\"auth\", nonce=\"" + nonce + "\", algorithm=MD5";
    return "Basic realm=\"" + realm + "\"";
}

AuthCheck CheckAuthorization(HttpAuthScheme scheme, const std::string& authorization, const HttpCredentials& expected,
                             const std::string& realm, const std::string& nonce, const std::string& method)
{
    // An empty header counts as Missing, which AuthCheckText records as "challenged".
    if (authorization.empty())
        return AuthCheck::Missing;
    if (authorization.size() > kMaxAuthorization)
        return AuthCheck::BadCredentials;
    // The scheme word is lowercased, so "BASIC" matches. With no space, the whole header is the
    // word and rest is empty.
    const size_t space = authorization.find(' ');
    const std::string word = Lower(authorization.substr(0, space));
    const std::string rest = space == std::string::npos ? "" : authorization.substr(space + 1);
    if (scheme == HttpAuthScheme::Basic && word == "basic")
        return SameText(rest, Base64(expected.user + ":" + expected.password)) ? AuthCheck::Passed
                                                                               : AuthCheck::BadCredentials;
    if (scheme == HttpAuthScheme::Digest && word == "digest")
        return CheckDigest(rest, expected, realm, nonce, method);
    // Also reached for scheme None and a non-empty header, because None matches neither branch.
    return AuthCheck::WrongScheme;
}

const char* AuthCheckText(AuthCheck check)
{
    switch (check) {
    case AuthCheck::Passed:
        return "passed";
    case AuthCheck::Missing:
        return "challenged";
    case AuthCheck::WrongScheme:
        return "wrong-scheme";
    case AuthCheck::BadCredentials:
        return "bad-credentials";
    }
    // Only reached for a value outside the four enumerators.
    return "?";
}

std::string AuthorizationKind(const std::string& authorization)
{
    if (authorization.empty())
        return "none";
    const std::string word = Lower(authorization.substr(0, authorization.find(' ')));
    return word == "basic" || word == "digest" ? word : "other";
}

std::string BasicUserOf(const std::string& authorization)
{
    const size_t space = authorization.find(' ');
    if (space == std::string::npos || Lower(authorization.substr(0, space)) != "basic")
        return "";
    std::string text = authorization.substr(space + 1);
    // Spaces between the scheme word and the Base64 text are skipped.
    text.erase(0, text.find_first_not_of(' '));
    // Only whole 4-character Base64 groups are decoded; "dXNlcg" (length 6) returns empty.
    if (text.empty() || text.size() > kMaxAuthorization || text.size() % 4 != 0)
        return "";
    std::vector<unsigned char> out(text.size());
    const int length =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_DecodeBlock returns -1 on a character outside the Base64 alphabet.
    if (length <= 0)
        return "";
    // Padding decodes to trailing zero bytes.
    const std::string decoded(reinterpret_cast<const char*>(out.data()),
                              strnlen(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(length)));
    // The user is the text before the first colon, or all of the decoded text when it has no
    // colon.
    return decoded.substr(0, decoded.find(':'));
}

std::string NewServerNonce()
{
    unsigned char bytes[16] = {};
    // 16 random bytes become 32 hex digits through Hex.
    RAND_bytes(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}
