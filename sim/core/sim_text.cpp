/*
 * Converts between the simulator's text forms and byte values, mostly by handing the work to
 * shared helpers for hex, MACs and the code page, and to inet_pton for addresses. Parsers return
 * nullopt on bad input and give no message, and the fixed stack buffers of the code-page
 * conversions bound how long a converted text can be.
 */
#include "sim/core/sim_text.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "comm/byte_input.h"
#include "comm/code_pages.h"
#include "comm/utf8.h"
#include "discovery/store/record_json.h"

std::optional<std::vector<uint8_t>> HexToBytes(const std::string& text)
{
    // The helper's error text is dropped, so callers learn only through the empty optional that
    // parsing failed.
    std::string error;
    return ParseHexBytes(text, error);
}

std::string BytesToHex(const uint8_t* bytes, size_t n)
{
    return HexLower(bytes, n);
}

std::optional<MacAddress> MacFromText(const std::string& text)
{
    MacAddress mac{};
    if (!ParseMac(text, mac.data()))
        return std::nullopt;
    return mac;
}

std::string MacToText(const MacAddress& mac)
{
    return HexLower(mac.data(), mac.size());
}

std::string MacColonText(const MacAddress& mac)
{
    std::string text;
    for (size_t i = 0; i < mac.size(); ++i)
        text += (i == 0 ? "" : ":") + HexLower(&mac[i], 1);
    return text;
}

std::optional<Ipv4Bytes> Ipv4FromDotted(const std::string& text)
{
    in_addr addr{};
    // inet_pton returns 1 only for a valid dotted quad; 0 and -1 both give nullopt. in_addr is in
    // network order, so the copy keeps the bytes in written order.
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1)
        return std::nullopt;
    Ipv4Bytes bytes{};
    std::memcpy(bytes.data(), &addr, bytes.size());
    return bytes;
}

std::string Ipv4ToDotted(const uint8_t* bytes4)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes4[0], bytes4[1], bytes4[2], bytes4[3]);
    return text;
}

std::optional<Ipv6Bytes> Ipv6FromText(const std::string& text)
{
    in6_addr addr{};
    if (inet_pton(AF_INET6, text.c_str(), &addr) != 1)
        return std::nullopt;
    Ipv6Bytes bytes{};
    std::memcpy(bytes.data(), &addr, bytes.size());
    return bytes;
}

std::string Utf8ToAnsiText(const std::string& utf8)
{
    // Empty input and input of kMaxConvertedText bytes or more give an empty string, the same
    // result as a failed conversion.
    if (utf8.empty() || utf8.size() >= kMaxConvertedText)
        return {};
    const std::u16string wide = Utf8ToUtf16(utf8);
    // The buffer is zeroed, so the output is terminated wherever WideToAnsi stops writing; its
    // size is passed as the limit.
    char out[kMaxConvertedText * 2] = {};
    WideToAnsi(out, wide.c_str(), static_cast<int>(sizeof out), 0);
    return out;
}

std::string AnsiToUtf8Text(const std::string& ansi)
{
    if (ansi.empty() || ansi.size() >= kMaxConvertedText)
        return {};
    // The zeroed buffer leaves three output bytes per input byte for the growth from the code page
    // to UTF-8.
    char out[kMaxConvertedText * 3] = {};
    AnsiToUtf8(out, ansi.c_str(), static_cast<int>(sizeof out));
    return out;
}

std::string TextBeforeZero(const uint8_t* bytes, size_t n)
{
    // strnlen stops at n, so a field with no zero byte yields all n bytes and is never read past.
    return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), n));
}
