/*
 * Builds the GET request text for socket requests. It rejects an empty path or a host with control
 * characters, escapes the path, and adds the headers. The Authorization line with Base64 Basic
 * credentials is added only for a nonempty user. The text is written into the caller's GrowBuffer.
 */
#include "comm/get_request.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "comm/base64.h"
#include "comm/url_text.h"

namespace {

// User and password are each cut to 47 characters, so "user:password" is at most 95 characters.
// Its Base64 is 128 characters, which fits kBasicTextSize.
constexpr size_t kMaxCredentialChars = 47;
constexpr size_t kBasicTextSize = 256;

bool HasControlCharacter(const char* text)
{
    for (; *text != '\0'; ++text) {
        // Bytes below 0x20 and DEL count; CR or LF in the host would start a new header line.
        if (static_cast<unsigned char>(*text) < 0x20 || *text == 0x7F)
            return true;
    }
    return false;
}

std::string EscapedPath(const char* path)
{
    const size_t length = std::strlen(path);
    // Three bytes per character covers a %XX escape, plus one for the NUL. The size is at least
    // 256 and at most kMaxEscapedPathBytes: a 10-character path gets 256, and a 200000-character
    // path gets 524288 instead of 600001.
    const size_t size = std::min<size_t>(std::max<size_t>(3 * length + 1, 256), kMaxEscapedPathBytes);
    auto escaped = std::make_unique<char[]>(size);
    EscapeRequestPath(path, escaped.get(), size);
    return escaped.get();
}

std::string BasicCredentials(const char* user, const char* password)
{
    std::string plain = std::string(user).substr(0, kMaxCredentialChars) + ":" +
                        std::string(password != nullptr ? password : "").substr(0, kMaxCredentialChars);
    char encoded[kBasicTextSize] = {};
    Base64EncodeText(plain.c_str(), encoded, sizeof encoded);
    return encoded;
}

}  // namespace

int32_t BuildGetRequest(const char* user, const char* password, const char* host, const char* path,
                        bool withIfModifiedSince, GrowBuffer& out)
{
    if (path == nullptr || *path == '\0' || host == nullptr || HasControlCharacter(host))
        return 0;
    const std::string escaped = EscapedPath(path);
    std::string request = "GET ";
    // A path that does not start with '/' gets one added before it.
    if (escaped.empty() || escaped.front() != '/')
        request += '/';
    request += escaped + " HTTP/1.0\r\n";
    request += "User-Agent: QUILL_BRAE Client\r\n";
    // A host with no dot is written in brackets, the form used for IPv6 literals.
    if (std::strchr(host, '.') == nullptr)
        request += std::string("Host: [") + host + "]\r\n";
    else
        request += std::string("Host: ") + host + "\r\n";
    request += "Accept: */*\r\n";
    if (withIfModifiedSince)
        request += "If-Modified-Since: 0\r\n";
    if (user != nullptr && *user != '\0')
        request += "Authorization: Basic " + BasicCredentials(user, password) + "\r\n";
    request += "Connection: close\r\n\r\n";
    // Fails when the text reaches the buffer's maximum, and 0 is returned.
    if (!out.AssignText(request.c_str()))
        return 0;
    return out.Length();
}
