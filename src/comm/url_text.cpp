/*
 * EscapeRequestPath writes only CR, LF and space as lower-case %hh escapes. PercentEncode writes
 * upper-case escapes for the bytes its escape set selects. PercentDecode turns "%" plus two escape
 * characters back into one byte through HexToInt. The two encoders use separate digit tables,
 * which is why their hex case differs.
 */
#include "comm/url_text.h"

#include <cstdint>

namespace {

constexpr char kLowerHexDigits[] = "0123456789abcdef";
constexpr size_t kEscapeLength = 3;  // "%" and two digits

bool NeedsEscape(char c)
{
    return c == '\r' || c == '\n' || c == ' ';
}

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters that may follow "%" in the escapes some devices write ("%x4", "%-1").
bool IsEscapeCharacter(char c)
{
    return IsHexDigit(c) || c == 'x' || c == 'X' || c == '-';
}

}  // namespace

void EscapeRequestPath(const char* path, char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0) {
        return;
    }
    size_t written = 0;
    out[0] = 0;
    if (path == nullptr) {
        return;
    }
    // An escape is written whole or not at all, so a cut path never ends in half of one.
    for (const char* p = path; *p != 0; ++p) {
        if (NeedsEscape(*p)) {
            // An escape needs room for three bytes plus the terminator. With outSize 10 and 7
            // bytes written, a space stops the copy rather than being escaped.
            if (written + kEscapeLength >= outSize) {
                break;
            }
            const auto byte = static_cast<unsigned char>(*p);
            out[written++] = '%';
            out[written++] = kLowerHexDigits[byte >> 4];
            out[written++] = kLowerHexDigits[byte & 15];
        } else {
            // A plain byte needs room for itself plus the terminator.
            if (written + 1 >= outSize) {
                break;
            }
            out[written++] = *p;
        }
    }
    out[written] = 0;
}

bool PercentDecode(const char* text, char* out, int* inOutCount)
{
    if (inOutCount == nullptr) {
        return false;
    }
    const int maxCount = *inOutCount;
    *inOutCount = 0;
    if (out == nullptr || maxCount < 0) {
        return false;
    }
    out[0] = 0;
    if (text == nullptr) {
        return false;
    }
    int produced = 0;
    const char* p = text;
    while (*p != 0 && produced < maxCount) {
        // p[1] is tested before p[2], and a NUL fails IsEscapeCharacter. So a "%" at the very end
        // is copied as it is, and p[2] is never read past the terminator.
        if (p[0] == '%' && IsEscapeCharacter(p[1]) && IsEscapeCharacter(p[2])) {
            const char pair[] = {p[1], p[2], 0};
            // "%x4" decodes through HexToInt("x4") to 4, while "%-1" gives 0 because "-" ends the
            // number at once.
            out[produced++] = static_cast<char>(HexToInt(pair));
            p += kEscapeLength;
        } else {
            out[produced++] = *p++;
        }
        // Terminating after every character keeps out a valid string wherever the loop stops,
        // which is why out must hold maxCount + 1 bytes.
        out[produced] = 0;
    }
    *inOutCount = produced;
    return produced > 0;
}

unsigned HexToInt(const char* text)
{
    unsigned value = 0;
    if (text == nullptr) {
        return value;
    }
    for (const char* p = text; *p != 0; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            value = value * 16 + static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value = value * 16 + static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value = value * 16 + static_cast<unsigned>(c - 'A' + 10);
        } else if (c == 'x' || c == 'X') {
            // Restarting at 0 lets "0x1F" read as 31. It also means "AxB" gives 11.
            value = 0;
        } else {
            break;
        }
    }
    return value;
}

namespace {

bool IsUnreserved(uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool NeedsEscape(uint8_t c, PercentEscapes escapes)
{
    if (escapes == PercentEscapes::AllButUnreserved)
        return !IsUnreserved(c);
    // Under ControlsSpacesPercent, a space becomes %20 and bytes from 0x80 upward pass through
    // unchanged.
    return c == '%' || c <= 0x20 || c == 0x7F;
}

}  // namespace

std::string PercentEncode(std::string_view bytes, PercentEscapes escapes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes) {
        const auto c = static_cast<uint8_t>(ch);
        if (!NeedsEscape(c, escapes)) {
            out.push_back(ch);
            continue;
        }
        out.push_back('%');
        // Under AllButUnreserved, "/" becomes %2F, because 0x2F >> 4 is 2 and 0x2F & 0xF is F.
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    return out;
}
